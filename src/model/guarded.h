#pragma once

#include "model/error.h"
#include "model/result.h"

#include <QString>

#include <exception>
#include <new>
#include <type_traits>

namespace quillary::model {

// Runs a reader's decoding or a component's work and turns what it throws
// into the Error of a Result, so that no exception leaves a reader or a
// component: a model::Error as it is,
// running out of memory as OutOfMemory with `outOfMemory` as its detail,
// any other exception as Internal (our bug, with its message).
template <class Function>
auto guarded(const QString &outOfMemory, Function function) -> model::Result<decltype(function())>
{
    try {
        if constexpr (std::is_void_v<decltype(function())>) {
            function();
            return {};
        } else {
            return function();
        }
    } catch (const model::Error &error) {
        return error;
    } catch (const std::bad_alloc &) {
        return model::Error(model::ErrorCode::OutOfMemory, {}, outOfMemory);
    } catch (const std::exception &error) {
        return model::Error(model::ErrorCode::Internal, {}, QString::fromLocal8Bit(error.what()));
    }
}

} // namespace quillary::model
