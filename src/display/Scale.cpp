#include "Scale.h"

#include <algorithm>
#include <cstring>

namespace kvvn::display {

TRect FitRect(int SourceWidth, int SourceHeight, int ScreenWidth, int ScreenHeight) {
  if (SourceWidth <= 0 || SourceHeight <= 0 || ScreenWidth <= 0 || ScreenHeight <= 0) return {};
  const int64_t w = std::min<int64_t>(ScreenWidth, int64_t{ScreenHeight} * SourceWidth / SourceHeight);
  const int64_t h = w * SourceHeight / SourceWidth;
  const int wi = static_cast<int>(w), hi = static_cast<int>(h);
  return {(ScreenWidth - wi) / 2, (ScreenHeight - hi) / 2, wi, hi};
}

TBars BarRects(int ScreenWidth, int ScreenHeight, const TRect& Frame) {
  const int below = Frame.Y + Frame.Height;
  const int right = Frame.X + Frame.Width;
  return {{{0, 0, ScreenWidth, Frame.Y},
           {0, below, ScreenWidth, ScreenHeight - below},
           {0, Frame.Y, Frame.X, Frame.Height},
           {right, Frame.Y, ScreenWidth - right, Frame.Height}}};
}

TAxisMap BuildAxisMap(int SourceLength, int DestLength) {
  TAxisMap m;
  if (SourceLength <= 0 || DestLength <= 0) return m;
  const int64_t s = SourceLength, d = DestLength;
  m.First.resize(static_cast<std::size_t>(d));
  m.Second.resize(static_cast<std::size_t>(d));
  m.Weight.resize(static_cast<std::size_t>(d));
  for (int64_t x = 0; x < d; ++x) {
    int64_t first = 0, second = 0, weight = 0;
    if (d >= s) {
      // Screen pixel x covers source [x*s/d, (x+1)*s/d): at most one source
      // edge falls inside it, since s/d <= 1.
      first = x * s / d;
      const int64_t edge = (first + 1) * d;  // in 1/d source pixels
      const int64_t right = (x + 1) * s;
      if (right > edge) {
        second = first + 1;
        weight = ((right - edge) * 512 + s) / (2 * s);  // rounded share of 256
      } else {
        second = first;
      }
    } else {
      // Smaller than the source: linear between the two nearest centres.
      const int64_t u2d = (2 * x + 1) * s - d;  // centre, in 1/(2d) source pixels
      first = std::max<int64_t>(0, u2d / (2 * d));
      const int64_t frac = std::max<int64_t>(0, u2d - first * 2 * d);
      second = std::min<int64_t>(first + 1, s - 1);
      weight = (frac * 256 + d) / (2 * d);
    }
    m.First[static_cast<std::size_t>(x)] = static_cast<int32_t>(first);
    m.Second[static_cast<std::size_t>(x)] = static_cast<int32_t>(second);
    m.Weight[static_cast<std::size_t>(x)] = static_cast<uint16_t>(weight);
  }
  // Which screen pixels read each source pixel; made monotone so that a run
  // of source pixels maps to [Begin[first], End[last]).
  m.Begin.assign(static_cast<std::size_t>(s), static_cast<int32_t>(d));
  m.End.assign(static_cast<std::size_t>(s), 0);
  for (int32_t x = 0; x < DestLength; ++x) {
    for (int32_t src : {m.First[x], m.Weight[x] > 0 ? m.Second[x] : m.First[x]}) {
      m.Begin[src] = std::min(m.Begin[src], x);
      m.End[src] = std::max(m.End[src], x + 1);
    }
  }
  for (int64_t i = s - 2; i >= 0; --i) m.Begin[i] = std::min(m.Begin[i], m.Begin[i + 1]);
  for (int64_t i = 1; i < s; ++i) m.End[i] = std::max(m.End[i], m.End[i - 1]);
  return m;
}

void TSharpScaler::Prepare(int SourceWidth, int SourceHeight, int DestWidth, int DestHeight) {
  SrcW = std::max(0, SourceWidth);
  SrcH = std::max(0, SourceHeight);
  DstW = std::max(0, DestWidth);
  DstH = std::max(0, DestHeight);
  Chunks = (SrcW + kChunkPx - 1) / kChunkPx;
  Columns = BuildAxisMap(SrcW, DstW);
  Rows = BuildAxisMap(SrcH, DstH);
  Previous.assign(static_cast<std::size_t>(SrcW) * SrcH, 0);
  Changed.assign(static_cast<std::size_t>(Chunks) * SrcH, 0);
  RowChanged.assign(static_cast<std::size_t>(SrcH), 0);
  WriteAll = true;
}

void TSharpScaler::MarkChanges(const uint32_t* Source) {
  for (int y = 0; y < SrcH; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * SrcW;
    uint8_t* changed = &Changed[static_cast<std::size_t>(y) * Chunks];
    uint8_t any = 0;
    for (int c = 0; c < Chunks; ++c) {
      const int x0 = c * kChunkPx;
      const int n = std::min(kChunkPx, SrcW - x0);
      const uint32_t* now = Source + row + x0;
      uint32_t* before = &Previous[row + x0];
      uint32_t diff = WriteAll ? 1u : 0u;
      for (int i = 0; i < n; ++i) diff |= now[i] ^ before[i];
      changed[c] = diff != 0;
      if (diff != 0) std::memcpy(before, now, static_cast<std::size_t>(n) * 4);
      any |= changed[c];
    }
    RowChanged[y] = any;
  }
}

void TSharpScaler::WriteRow(const uint32_t* Source, int Y, uint32_t* Row, const uint32_t* RowAbove,
                            bool SameAsAbove) {
  const int32_t top = Rows.First[Y];
  const uint32_t wy = Rows.Weight[Y];
  const int32_t bottom = wy > 0 ? Rows.Second[Y] : top;
  const uint8_t* changedTop = &Changed[static_cast<std::size_t>(top) * Chunks];
  const uint8_t* changedBottom = &Changed[static_cast<std::size_t>(bottom) * Chunks];
  const uint32_t* src0 = Source + static_cast<std::size_t>(top) * SrcW;
  const uint32_t* src1 = Source + static_cast<std::size_t>(bottom) * SrcW;
  const int32_t* first = Columns.First.data();
  const int32_t* second = Columns.Second.data();
  const uint16_t* weight = Columns.Weight.data();
  const bool identity = SrcW == DstW;
  for (int c = 0; c < Chunks;) {
    if (!(changedTop[c] | changedBottom[c])) {
      ++c;
      continue;
    }
    const int c0 = c;
    while (c < Chunks && (changedTop[c] | changedBottom[c])) ++c;
    const int x0 = Columns.Begin[c0 * kChunkPx];
    const int x1 = Columns.End[std::min(c * kChunkPx, SrcW) - 1];
    if (SameAsAbove) {
      std::memcpy(Row + x0, RowAbove + x0, static_cast<std::size_t>(x1 - x0) * 4);
    } else if (identity && wy == 0) {
      std::memcpy(Row + x0, src0 + x0, static_cast<std::size_t>(x1 - x0) * 4);
    } else if (wy == 0) {
      for (int x = x0; x < x1; ++x) Row[x] = BlendPixel(src0[first[x]], src0[second[x]], weight[x]);
    } else {
      for (int x = x0; x < x1; ++x) {
        const uint32_t a = BlendPixel(src0[first[x]], src0[second[x]], weight[x]);
        const uint32_t b = BlendPixel(src1[first[x]], src1[second[x]], weight[x]);
        Row[x] = BlendPixel(a, b, wy);
      }
    }
  }
}

void TSharpScaler::Scale(const uint32_t* Source, uint32_t* Dest, int DestPitch) {
  WrittenBegin = WrittenEnd = 0;
  if (Source == nullptr || Dest == nullptr || SrcW == 0 || SrcH == 0 || DstW == 0 || DstH == 0) return;
  MarkChanges(Source);
  WriteAll = false;
  int begin = DstH, end = 0;
  for (int y = 0; y < DstH; ++y) {
    const int32_t top = Rows.First[y];
    const bool blended = Rows.Weight[y] > 0;
    if (!RowChanged[top] && !(blended && RowChanged[Rows.Second[y]])) continue;
    // A row that maps like the one above it is a copy of it.
    const bool same = y > 0 && Rows.First[y - 1] == top && Rows.Second[y - 1] == Rows.Second[y] &&
                      Rows.Weight[y - 1] == Rows.Weight[y];
    uint32_t* row = Dest + static_cast<std::ptrdiff_t>(y) * DestPitch;
    WriteRow(Source, y, row, row - DestPitch, same);
    begin = std::min(begin, y);
    end = y + 1;
  }
  if (begin < end) {
    WrittenBegin = begin;
    WrittenEnd = end;
  }
}

}  // namespace kvvn::display
