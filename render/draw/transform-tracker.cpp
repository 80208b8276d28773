// The page transform tracker: one set of page operators per change of the
// page transform, and the graphics-state cache reset at page-state resets.
#include "transform-tracker.h"

#include <windows.h>

#include <cstring>

// Holds the last page transform in a separately allocated state block next to a valid flag. A
// transform given to ApplyTransformIfChanged goes to the encoder when the flag is clear or its
// bytes differ from that copy, which is then updated. RememberTransform replaces the copy without
// writing. The tracker frees itself and its state block, while pdev and the channel are only
// borrowed.
TransformTracker* CreateTransformTracker(Pdev* pdev) {
  auto* tracker = static_cast<TransformTracker*>(GlobalAlloc(GPTR, sizeof(TransformTracker)));
  if (!tracker) return nullptr;
  auto* state = static_cast<TransformTrackerState*>(GlobalAlloc(GPTR, sizeof(TransformTrackerState)));
  if (!state) {
    GlobalFree(tracker);
    return nullptr;
  }
  // GPTR zeroed the block, so a first transform with a non-zero byte differs from the copy and is
  // written although the flag is already set.
  state->valid = 1;
  tracker->pdev = pdev;
  tracker->firstMode = 1;
  tracker->secondMode = 1;
  tracker->state = state;
  tracker->channel = pdev ? static_cast<OutputChannel*>(pdev->outputChannel) : nullptr;
  return tracker;
}

int DestroyTransformTracker(TransformTracker* tracker) {
  if (!tracker) return 0;
  if (tracker->state) GlobalFree(tracker->state);
  GlobalFree(tracker);
  return 0;
}

void SetTransformTrackerModes(TransformTracker* tracker, LONG firstMode, LONG secondMode) {
  if (!tracker) return;
  tracker->firstMode = firstMode;
  tracker->secondMode = secondMode;
}

int ResetGsCache(TransformTracker* tracker) {
  if (tracker) PxlInvalidateGsCache(tracker->pdev);
  return 0;
}

int ResetTransformTracker(TransformTracker* tracker) {
  if (!tracker) return 0;
  PxlInvalidateGsCache(tracker->pdev);
  std::memset(&tracker->state->transform, 0, sizeof(PageTransform));
  return 0;
}

LONG SetTransformValid(TransformTracker* tracker, LONG valid) {
  if (!tracker) return 0;
  // Returning the old flag lets a caller clear it to force writes and put it back afterwards.
  LONG previous = tracker->state->valid;
  tracker->state->valid = valid;
  return previous;
}

int ApplyTransformIfChanged(TransformTracker* tracker, const PageTransform* transform) {
  if (!tracker || !transform) return -1;
  // Bitwise: a zero of the other sign counts as a change.
  if (tracker->state->valid && std::memcmp(&tracker->state->transform, transform, sizeof(PageTransform)) == 0)
    return 0;
  if (PxlSetPageTransform(tracker->pdev, transform) != 0) return -1;
  tracker->state->transform = *transform;
  return 0;
}

// Writes nothing, so the stream must already have this transform in force: the next apply of the
// same bytes is skipped while the flag is set.
int RememberTransform(TransformTracker* tracker, const PageTransform* transform) {
  if (!tracker || !transform) return -1;
  tracker->state->transform = *transform;
  return 0;
}

int GetRememberedTransform(TransformTracker* tracker, PageTransform* out) {
  if (!tracker || !out) return -1;
  *out = tracker->state->transform;
  return 0;
}

int ClipToPageIfPending(TransformTracker* tracker) {
  if (!tracker) return -1;
  return PxlSetClipToPage(tracker->pdev);
}
