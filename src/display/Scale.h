// Sharp scaling of a frame of 0x00RRGGBB pixels onto a screen of any size.
//
// The frame is shown as large as fits, with its aspect kept, centred (FitRect);
// the rest of the screen is black bars, which the caller paints.
//
// TSharpScaler fills the fitted rectangle by area sampling: every screen
// pixel takes the frame pixels it covers, weighted by how much of it each one
// covers. So whole-number factors replicate pixels exactly (1:1 is a copy),
// and at any other factor s every frame pixel covers exactly s screen pixels
// in each direction, with at most one blended pixel at each edge: all pixels
// keep the same apparent size and the edges stay sharp. Below 1:1 (a small
// window) it samples linearly instead.
//
// The per-column and per-row tables are built once per size (Prepare, which
// allocates); Scale never allocates. Scale rewrites only the parts of the
// rectangle whose frame pixels changed, so the caller's destination must
// keep its contents between calls (a window surface does); Invalidate forces
// the next call to write it all. What changed comes from the caller where it
// knows (pixels::TFrameChanges); otherwise, and for the rows the caller names
// whole, Scale compares with the copy it keeps of the last frame. At 1:1 it
// copies the whole frame.
#pragma once

#include <cstdint>
#include <vector>

#include "Pixels.h"

namespace kvvn::display {

struct TRect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TRect&) const = default;
};

// Largest SourceWidth:SourceHeight rectangle that fits a ScreenWidth x
// ScreenHeight screen, centred (rounded down). Empty when either size is 0.
TRect FitRect(int SourceWidth, int SourceHeight, int ScreenWidth, int ScreenHeight);

// The four black bars around Frame on a ScreenWidth x ScreenHeight screen:
// above, below, left, right (some may be empty). With Frame they tile the
// screen without overlap.
struct TBars {
  TRect Rects[4];
};
TBars BarRects(int ScreenWidth, int ScreenHeight, const TRect& Frame);

// How one axis maps: destination pixel d is source pixel First[d] blended
// with Second[d] by Weight[d] / 256 (0: First alone).
struct TAxisMap {
  std::vector<int32_t> First;
  std::vector<int32_t> Second;
  std::vector<uint16_t> Weight;
  // Destination span [Begin[s], End[s]) that reads source pixel s.
  std::vector<int32_t> Begin;
  std::vector<int32_t> End;
};
TAxisMap BuildAxisMap(int SourceLength, int DestLength);

// a + (b - a) * Weight / 256 on each channel, rounded; Weight 0..256.
inline uint32_t BlendPixel(uint32_t A, uint32_t B, uint32_t Weight) {
  const uint32_t keep = 256 - Weight;
  const uint32_t rb = (((A & 0xFF00FFu) * keep + (B & 0xFF00FFu) * Weight + 0x800080u) >> 8) & 0xFF00FFu;
  const uint32_t g = (((A & 0x00FF00u) * keep + (B & 0x00FF00u) * Weight + 0x008000u) >> 8) & 0x00FF00u;
  return rb | g;
}

class TSharpScaler {
 public:
  // Sets the frame's size and the destination rectangle's size. Allocates
  // the tables and the copy of the last frame; the next Scale writes all.
  void Prepare(int SourceWidth, int SourceHeight, int DestWidth, int DestHeight);
  // Writes the scaled Source (SourceWidth x SourceHeight, rows packed) into
  // the DestWidth x DestHeight rectangle whose top-left pixel is at Dest,
  // DestPitch pixels from one row to the next. Only the parts whose source
  // pixels changed since the last call are written: the pixels Changes
  // names when it is given (and not All), else those that differ from the
  // last frame.
  void Scale(const uint32_t* Source, uint32_t* Dest, int DestPitch,
             const pixels::TFrameChanges* Changes = nullptr);
  // The next Scale writes the whole rectangle (after an expose, a resize or
  // when the destination's memory changed).
  void Invalidate() { WriteAll = true; }

  int SourceWidth() const { return SrcW; }
  int SourceHeight() const { return SrcH; }
  int DestWidth() const { return DstW; }
  int DestHeight() const { return DstH; }
  // Rows of the destination written by the last Scale (first, end).
  int WrittenTop() const { return WrittenBegin; }
  int WrittenBottom() const { return WrittenEnd; }
  // Source pixels in the changed runs of the last Scale (joined runs count
  // the unchanged pixels between their parts).
  long ChangedRunPixels() const;

 private:
  static constexpr int kChunkPx = 16;  // unchanged blocks are skipped this wide
  static constexpr int kJoinGapPx = 3;  // changed runs this close are joined
  void MarkChanges(const uint32_t* Source);
  void MarkNamedChanges(const uint32_t* Source, const pixels::TFrameChanges& Changes);
  int32_t CompareRow(const uint32_t* Source, int Y, int32_t* Out);
  int32_t CopyRow(const uint32_t* Source, int Y, int32_t* Out);
  template <typename TSpan>
  void ForEachChangedSpan(int32_t Top, int32_t Bottom, TSpan Span) const;
  void WriteRow(const uint32_t* Source, int Y, uint32_t* Row) const;
  void CopyRuns(int32_t Top, int32_t Bottom, const uint32_t* From, uint32_t* Row) const;
  void WriteSpan(const uint32_t* Top, const uint32_t* Bottom, uint32_t WeightDown, int X0, int X1,
                 uint32_t* Row) const;

  int SrcW = 0, SrcH = 0, DstW = 0, DstH = 0;
  TAxisMap Columns, Rows;
  std::vector<uint64_t> WeightLanes;  // each column's weight in four 16-bit lanes
  std::vector<uint32_t> Previous;  // the frames given to Scale, row by row
  // Per source row, 1 where Previous holds the last frame's row: rows with
  // named changes are not copied, and go stale.
  std::vector<uint8_t> Fresh;
  // The named pixels, one bit each (bit i % 64 of word i / 64 for pixel
  // index i), clear between calls; and the rows named whole.
  std::vector<uint64_t> Named;
  std::vector<uint8_t> NamedWhole;
  // Per source row, the runs of pixels changed since the last call, as
  // [begin, end) pairs: row y's are Runs[RowRuns[y] .. RowRuns[y + 1]).
  std::vector<int32_t> Runs;
  std::vector<int32_t> RowRuns;
  bool WriteAll = true;
  int WrittenBegin = 0, WrittenEnd = 0;
};

}  // namespace kvvn::display
