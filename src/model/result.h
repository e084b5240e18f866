#pragma once

#include "model/error.h"

#include <optional>
#include <utility>
#include <variant>

namespace quillary::model {

// A value or an Error, with std::expected's member names. Discarding one
// would drop its error unseen.
template <class T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // value() throws the error when there is none: for callers that let it propagate.
    T &value() &
    {
        if (!has_value())
            throw std::get<1>(m_state);
        return std::get<0>(m_state);
    }
    const T &value() const &
    {
        if (!has_value())
            throw std::get<1>(m_state);
        return std::get<0>(m_state);
    }
    T &&value() &&
    {
        if (!has_value())
            throw std::get<1>(m_state);
        return std::get<0>(std::move(m_state));
    }
    T &operator*() { return std::get<0>(m_state); }
    const T &operator*() const { return std::get<0>(m_state); }
    T *operator->() { return &std::get<0>(m_state); }
    const T *operator->() const { return &std::get<0>(m_state); }
    const Error &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, Error> m_state;
};

// Success or an Error: what a member that makes nothing returns.
template <> class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool has_value() const { return !m_error; }
    explicit operator bool() const { return has_value(); }
    // value() throws the error when there is one: for callers that let it propagate.
    void value() const
    {
        if (m_error)
            throw *m_error;
    }
    const Error &error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};

} // namespace quillary::model
