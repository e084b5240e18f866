#pragma once

#include "readers/metafile/metafile.h"

#include <QByteArrayView>

#include <memory>

namespace quillary::readers::metafile {

class GdiCanvas;

// Nested metafiles (an EMF+ image that is itself a metafile) are drawn to
// this depth; deeper ones are said in the note.
constexpr int kMaxMetafileDepth = 4;

// Plays EMF+ records ([MS-EMFPLUS]: the records that EMR_COMMENT records
// carry after the "EMF+" signature) onto the canvas's painter, in the
// canvas's device units. Its state (objects, transforms, clip, saved
// states) lasts from one comment to the next.
class EmfPlusPlayer
{
public:
    // `depth`: how deep in nested metafiles this play is (0 at the top).
    EmfPlusPlayer(GdiCanvas &canvas, int depth);
    ~EmfPlusPlayer();
    EmfPlusPlayer(const EmfPlusPlayer &) = delete;
    EmfPlusPlayer &operator=(const EmfPlusPlayer &) = delete;

    // The records of one comment, after its signature. Damaged records
    // are skipped and counted on the canvas; a limit ends the play
    // (LimitReached).
    void playComment(QByteArrayView records);
    // Whether the last record played was EmfPlusGetDC: the EMF records
    // that follow are drawn too, until the next EMF+ comment.
    bool gdiRecordsFollow() const;
    // Records drawn by nested metafiles, counted against the play's limit.
    qint64 nestedRecords() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The EMF+ records' data of an EMR_COMMENT record (the whole record), or
// an empty view for any other comment.
QByteArrayView emfPlusRecordsOf(QByteArrayView comment);

// What the player makes of one comment's EMF+ records (emfPlusRecordsOf),
// without playing them.
struct EmfPlusCheck
{
    // Every record is drawn as the file means it: false for a record not
    // drawn or drawn only in part (StrokeFillPath, custom line caps, text as
    // glyph numbers, a record it does not know or that runs past the data).
    bool drawsEvery = true;
    bool draws = false; // some record draws (not only objects and state)
};
EmfPlusCheck checkEmfPlus(QByteArrayView records);

} // namespace quillary::readers::metafile
