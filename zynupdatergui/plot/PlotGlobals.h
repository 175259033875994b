// Process-wide objects of the plot side: the semaphores that pace the
// producers of virtual plot items against the plots, and the curve colours.
#pragma once

#include <QSemaphore>
#include <QString>
#include <QStringList>

// Released by the plot side once it has taken the memory of a virtual plot
// item; the trace monitor waits on it before acknowledging the command.
extern QSemaphore RemoteMemProcessed;
// Paces the shared-stream-buffer snapshots.
extern QSemaphore SsbSnapshotProcessed;

// After the plots took a batch of live data: the snapshot monitor gets up
// to two permits (one when a DSP operation also takes its results), the
// trace monitor one; never beyond these levels.
void ReleasePacing(bool dspChosen);

// Colour names of curves and items, duplicates included; never changes.
const QStringList& CurveColourList();
// The name for an item's or curve's running number.
QString CurveColourName(quint64 number);
