// The image queue, the rotation buffer and the downscaler.
#include <gtest/gtest.h>

#include <vector>

#include "bitmap/downscale.h"
#include "bitmap/image-queue.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the handle with the block still locked, since the address of a moveable block holds only
// while it is locked. The test passes both to ItemSetRows and never frees the block itself; the
// queue does that when it is cleared.
HGLOBAL RowsBlock(const Bytes& rows, BYTE** locked) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, rows.size());
  *locked = static_cast<BYTE*>(GlobalLock(block));
  std::copy(rows.begin(), rows.end(), *locked);
  return block;
}

TEST(ImageQueue, OnlyTheFirstOrTheLastItemIsRemoved) {
  ImageQueue* queue = nullptr;
  ASSERT_EQ(QueueCreate(&queue), 0);
  // A null out pointer has its own result, -2, apart from the -1 that other queue calls give for a
  // refused request.
  EXPECT_EQ(QueueCreate(nullptr), -2);
  ImageQueueItem* a = QueueAppend(queue);
  ImageQueueItem* b = QueueAppend(queue);
  ImageQueueItem* c = QueueAppend(queue);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(queue->count, 3);
  // Refusing the middle item must leave the list as it was; the walk from a to b below depends on
  // that.
  EXPECT_EQ(QueueRemove(queue, b, 1, 1), -1) << "the middle item stays";
  ImageQueueItem* next = nullptr;
  EXPECT_EQ(QueueNext(queue, a, &next), 0);
  EXPECT_EQ(next, b);
  // Asking for the item after the last gives 1, the end of the list, as opposed to an error below
  // zero.
  EXPECT_EQ(QueueNext(queue, c, &next), 1);
  // Taking the tail and then the head leaves b as both first and last item, so either kind of peek
  // has to find it.
  EXPECT_EQ(QueueRemove(queue, c, 1, 1), 0);
  EXPECT_EQ(QueueRemove(queue, a, 1, 1), 0);
  ImageQueueItem* peeked = nullptr;
  ASSERT_EQ(QueuePeek(queue, 1, &peeked), 0);
  EXPECT_EQ(peeked, b);
  ASSERT_EQ(QueuePeek(queue, 0, &peeked), 0);
  EXPECT_EQ(peeked, b);
  EXPECT_EQ(QueueRemove(queue, b, 1, 1), 0);
  EXPECT_EQ(queue->count, 0);
  EXPECT_EQ(QueuePeek(queue, 1, &peeked), 1) << "removing the last item empties the queue";
  // Both ends must be cleared with the last item, or the next append would link to freed memory.
  EXPECT_EQ(queue->first, nullptr);
  EXPECT_EQ(queue->last, nullptr);
  // Takes the address of the pointer and sets it to null, so the caller keeps no dangling queue.
  QueueDestroy(&queue);
  EXPECT_EQ(queue, nullptr);
}

TEST(ImageQueue, ItemsKeepTheirRowsClipAndHeaderUntilCleared) {
  ImageQueue* queue = nullptr;
  ASSERT_EQ(QueueCreate(&queue), 0);
  for (int i = 0; i < 3; ++i) {
    ImageQueueItem* item = QueueAppend(queue);
    BYTE* locked = nullptr;
    // Fills the rows with i + 1, while the clip's left edge is i and the header's height i + 1.
    // The three marks show later that rows, clip and header were read from the same item.
    HGLOBAL block = RowsBlock(Bytes(300, static_cast<uint8_t>(i + 1)), &locked);
    ASSERT_EQ(ItemSetRows(item, locked, block), 0);
    // The second call is refused and the block from the first stays with the item, so it is still
    // freed just once.
    EXPECT_EQ(ItemSetRows(item, nullptr, block), -1) << "an item takes one block";
    StoredClip clip{};
    clip.destination = RECTL{i, 0, 10, 10};
    // Allocated on the heap because the item takes the block over with the clip; the test does not
    // free it.
    clip.pathBlock = static_cast<PathBlockRecord*>(std::calloc(1, 16));
    clip.pathBytes = 16;
    clip.pathRecords = 1;
    ASSERT_EQ(ItemSetClip(item, &clip), 0);
    ImageHeader header{};
    header.width = 100;
    header.height = static_cast<WORD>(i + 1);
    ASSERT_EQ(ItemSetHeader(item, &header), 0);
  }
  ImageQueueItem* first = nullptr;
  ASSERT_EQ(QueuePeek(queue, 1, &first), 0);
  BYTE* rows = nullptr;
  HGLOBAL handle = nullptr;
  // Gives back both the address and the handle. This lock is still held when the queue is cleared
  // below.
  ASSERT_EQ(ItemLockRows(first, &rows, &handle), 0);
  EXPECT_EQ(rows[299], 1);
  ImageHeader header{};
  ASSERT_EQ(ItemGetHeader(first, &header), 0);
  EXPECT_EQ(header.height, 1);
  StoredClip clip{};
  ASSERT_EQ(ItemGetClip(first, &clip), 0);
  EXPECT_EQ(clip.destination.left, 0);
  // Clearing frees every block, locked or not (the sanitizer checks for
  // leaks).
  EXPECT_EQ(QueueClear(queue), 1);
  EXPECT_EQ(queue->count, 0);
  // A cleared queue can be used again without a new QueueCreate. The fresh item has no rows, so
  // locking them must fail instead of returning the stale pointer.
  ImageQueueItem* none = QueueAppend(queue);
  EXPECT_EQ(ItemLockRows(none, &rows, &handle), -1) << "no block to lock";
  // Signatures are 20 bytes and are copied out into a separate array, so the check does not just
  // read back the test's own buffer.
  BYTE signature[20] = {1, 2, 3}, back[20] = {};
  ASSERT_EQ(StoreQueueSignature(queue, signature), 0);
  ASSERT_EQ(LoadQueueSignature(queue, back), 0);
  EXPECT_EQ(back[2], 3);
  QueueDestroy(&queue);
}

TEST(Rotation, AQuarterTurnClockwise) {
  RotationBuffer* buffer = CreateRotationBuffer();
  ASSERT_NE(buffer, nullptr);
  // 2 wide, 3 high, rows padded to 4 bytes: 1 2 / 3 4 / 5 6.
  const Bytes rows = {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0};
  BYTE* rotated = nullptr;
  ASSERT_EQ(RotateImageBlock(buffer, 2, 3, 4, 8, rows.data(), 1, &rotated), 0);
  // The turned block is 3 wide and 2 high: each row is a source column read from the bottom up, 5
  // 3 1 and then 6 4 2. Its rows carry no padding, or a zero would stand between the 1 and the 6.
  EXPECT_EQ(Bytes(rotated, rotated + 6), (Bytes{5, 3, 1, 6, 4, 2}));

  // 24-bit pixels move whole; the buffer grows and is reused.
  const Bytes rgb = {1, 1, 1, 2, 2, 2, 3, 3, 3};  // 3 wide, 1 high
  // The source row length is 9 here, not a multiple of 4, so the length passed in is used as it
  // stands.
  ASSERT_EQ(RotateImageBlock(buffer, 3, 1, 9, 24, rgb.data(), 1, &rotated), 0);
  EXPECT_EQ(Bytes(rotated, rotated + 9), rgb) << "a single row turns into a column of the same pixels";
  EXPECT_NE(RotateImageBlock(buffer, 2, 3, 4, 4, rows.data(), 1, &rotated), 0) << "4-bit pixels are not turned";
  EXPECT_NE(RotateImageBlock(buffer, 5, 3, 4, 8, rows.data(), 1, &rotated), 0) << "rows shorter than the width";
  DestroyRotationBuffer(buffer);
}

TEST(AreaWeights, ThreePixelsToTwoAndExactMultiples) {
  // One entry per target pixel, naming the first and last source pixel it covers and their
  // weights, where 256 is a whole pixel. From 3 to 2 each target spans 1.5 pixels, a sum of 384:
  // pixel 1 is shared, 128 to each side.
  AreaWeight table[2];
  BuildAreaWeights(3, 2, table);
  EXPECT_EQ(table[0].first, 0);
  EXPECT_EQ(table[0].firstWeight, 256);
  EXPECT_EQ(table[0].last, 1);
  EXPECT_EQ(table[0].lastWeight, 128);
  EXPECT_EQ(table[1].first, 1);
  EXPECT_EQ(table[1].firstWeight, 128);
  EXPECT_EQ(table[1].last, 2);
  EXPECT_EQ(table[1].lastWeight, 256);

  AreaWeight halves[2];
  // Each target covers exactly two whole pixels, so the first ends on pixel 1 with the full 256
  // and does not name pixel 2 with a weight of 0.
  BuildAreaWeights(4, 2, halves);
  EXPECT_EQ(halves[0].last, 1) << "a target that ends on a pixel boundary stops before the next";
  EXPECT_EQ(halves[0].lastWeight, 256);
  EXPECT_EQ(halves[1].first, 2);
  EXPECT_EQ(halves[1].firstWeight, 256);
}

struct SizeCase {
  // The test uses source and destination for both directions, so one expected value serves for
  // width and height.
  WORD source, destination, expected;
};

TEST(Downscale, TargetSizesFollowTheTargetResolutionWithinFourteenToOne) {
  Downscaler* scaler = CreateDownscaler();
  // The target resolution is the last argument here, while DownscaleSettings holds it second,
  // before the device resolutions.
  ASSERT_EQ(InitDownscaler(scaler, 1, 600, 600, 300), 0);
  const SizeCase cases[] = {
      {1200, 600, 300},  // halved
      {6000, 100, 429},  // 6,000 / 14 + 1, not 50
      {200, 600, 200},   // never more than the source
      {10, 1, 1},        // at least 1
  };
  for (const auto& c : cases) {
    WORD width = 0, height = 0;
    ASSERT_EQ(ComputeDownscaleSize(scaler, c.source, c.source, c.destination, c.destination, &width, &height), 0);
    EXPECT_EQ(width, c.expected) << c.source << " into " << c.destination;
    EXPECT_EQ(height, c.expected);
  }
  // 300 to 20 is a ratio of 15, just over the limit of 14 that ComputeDownscaleSize keeps to when
  // it picks a size.
  EXPECT_EQ(PrepareDownscale(scaler, 300, 300, 20, 20), -1) << "15 to 1 is refused";
  EXPECT_EQ(PrepareDownscale(scaler, 300, 300, 400, 20), -1) << "no enlarging";
  DestroyDownscaler(scaler);
}

TEST(Downscale, RowsAreAveragedByArea) {
  // 3 x 3 pixels of 24 bits to 2 x 2: each target pixel weighs its pixels
  // 256 and 128 in each direction.
  Downscaler* scaler = CreateDownscaler();
  ASSERT_EQ(InitDownscaler(scaler, 1, 600, 600, 300), 0);
  ASSERT_EQ(PrepareDownscale(scaler, 3, 3, 2, 2), 0);
  // Values go into the first two channels and the third stays at 255. A mix-up between channels
  // would pull that constant down or raise the others.
  const uint8_t values[3][3] = {{0, 30, 90}, {60, 90, 150}, {120, 150, 210}};
  std::vector<Bytes> output;
  for (int y = 0; y < 3; ++y) {
    Bytes row;
    for (int x = 0; x < 3; ++x) row.insert(row.end(), {values[y][x], values[y][x], 255});
    // Rows are fed one at a time from the top. The result is 0 while an output row still needs
    // more input, the row's byte count once it is complete (2 pixels of 3 bytes = 6), and negative
    // on an error.
    const int produced = DownscaleRow(scaler, row.data());
    ASSERT_GE(produced, 0);
    if (produced > 0) {
      EXPECT_EQ(produced, 6);
      Bytes out(6);
      // The finished row is fetched before the next source row is fed in.
      ASSERT_EQ(GetDownscaledRow(scaler, out.data(), 6), 6);
      output.push_back(out);
    }
  }
  ASSERT_EQ(output.size(), 2u) << "rows 0-1 make the first output row, rows 1-2 the second";
  // Target (0, 0): rows 0 (256) and 1 (128) of columns 0 (256) and 1 (128):
  // (256*256*0 + 256*128*30 + 128*256*60 + 128*128*90) / (384*384) = 30.
  EXPECT_EQ(output[0][0], 30);
  EXPECT_EQ(output[0][2], 255) << "channels are averaged alone";
  // Target (1, 1): rows 1 (128) and 2 (256) of columns 1 (128) and 2 (256).
  EXPECT_EQ(output[1][3], (128 * 128 * 90 + 128 * 256 * 150 + 256 * 128 * 150 + 256 * 256 * 210 + 384 * 384 / 2) /
                              (384 * 384));
  // All 3 source rows given to PrepareDownscale have been used, so a fourth has no output row to
  // go to and is refused.
  Bytes extra(9, 0);
  EXPECT_EQ(DownscaleRow(scaler, extra.data()), -1) << "no rows past the source";
  DestroyDownscaler(scaler);
}

TEST(Downscale, TheDecisionTakesOnlyPlainCopiesOfDeepSources) {
  const RECTL destination{0, 0, 600, 600};
  DownscaleSettings settings{1, 300, 600, 600};
  // The same record serves all the decisions below, so they also show that a refusal clears what
  // an earlier acceptance left in it.
  DownscaleRecord record{};
  EXPECT_EQ(DecideDownscale(settings, &record, BMF_24BPP, 1200, 1200, &destination, 2, 0xCC), 1);
  EXPECT_TRUE(record.active);
  EXPECT_EQ(record.targetWidth, 300);
  // Released before the record is used again, because the later decisions end with the downscaler
  // pointer at null.
  DestroyDownscaler(record.downscaler);

  EXPECT_EQ(DecideDownscale(settings, &record, BMF_8BPP, 1200, 1200, &destination, 2, 0xCC), 0);
  EXPECT_EQ(DecideDownscale(settings, &record, BMF_24BPP, 1200, 1200, &destination, 2, 0x88), 0);
  settings.enabled = 0;
  EXPECT_EQ(DecideDownscale(settings, &record, BMF_24BPP, 1200, 1200, &destination, 2, 0xCC), 0)
      << "with setting 1302 at 0 no image is reduced";
  // After a refusal the record describes an unreduced image: inactive, the target width equal to
  // the source's 1200, and no downscaler.
  EXPECT_FALSE(record.active);
  EXPECT_EQ(record.targetWidth, 1200);
  EXPECT_EQ(record.downscaler, nullptr);
}

}  // namespace
