// The page transform tracker: remembers the last page transform written into
// the stream and writes a new one only when it differs, so that a run of
// drawing calls under one page cell costs one set of page operators. It also
// resets the encoder's graphics-state cache when the page state is reset.
// One tracker per job.
#pragma once

#include <windows.h>

#include "pdev.h"
#include "pxl-encoder.h"

struct OutputChannel;

struct TransformTrackerState {
  LONG valid;  // 1: the remembered transform is the one in force in the stream
  PageTransform transform;
};
static_assert(sizeof(TransformTrackerState) == 28);

struct TransformTracker {
  Pdev* pdev;
  LONG firstMode;
  LONG secondMode;
  TransformTrackerState* state;
  OutputChannel* channel;
};

// Null when either allocation fails.
TransformTracker* CreateTransformTracker(Pdev* pdev);
int DestroyTransformTracker(TransformTracker* tracker);
void SetTransformTrackerModes(TransformTracker* tracker, LONG firstMode, LONG secondMode);
int ResetGsCache(TransformTracker* tracker);
// Invalidates the cache and forgets the remembered transform (the valid flag
// is kept), so that the next apply writes.
int ResetTransformTracker(TransformTracker* tracker);
// Returns the previous flag.
LONG SetTransformValid(TransformTracker* tracker, LONG valid);
// Writes the transform unless it is the one in force (bitwise comparison);
// 0, or -1 when the write failed (the remembered transform is then kept).
int ApplyTransformIfChanged(TransformTracker* tracker, const PageTransform* transform);
int RememberTransform(TransformTracker* tracker, const PageTransform* transform);
int GetRememberedTransform(TransformTracker* tracker, PageTransform* out);
// SetClipToPage, written only while a clip is in force.
int ClipToPageIfPending(TransformTracker* tracker);
