/*
 * Checks CMediaType copying, equality, partial matching and format-buffer handling, plus the free
 * functions that create, copy, free and delete AM_MEDIA_TYPE structures. VideoType builds the
 * video types that most cases compare.
 */
#include <qlmedia/media_type.h>
#include <qlmedia/video_info.h>

#include <qlcom/com.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// An empty list skips SetFormat, so the type has no format block at all.
CMediaType VideoType(const GUID& subtype, const GUID& format, std::initializer_list<BYTE> block) {
  CMediaType mt(MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&format);
  if (block.size() != 0) mt.SetFormat(block.begin(), ULONG(block.size()));
  return mt;
}

TEST(MediaType, CopiesOwnTheirFormatBlock) {
  CMediaType original = VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {1, 2, 3, 4});
  CMediaType copy(original);
  CMediaType assigned;
  assigned = original;
  // Copy construction and assignment each allocate their own block, yet compare equal byte for
  // byte.
  ASSERT_NE(copy.Format(), original.Format());
  ASSERT_NE(assigned.Format(), original.Format());
  EXPECT_TRUE(copy == original);
  EXPECT_TRUE(assigned == original);

  // Changing the original's block proves the copy's block is separate.
  original.Format()[0] = 9;
  EXPECT_FALSE(copy == original);
  EXPECT_EQ(copy.Format()[0], 1);

  assigned = assigned;  // self-assignment keeps the block
  ASSERT_EQ(assigned.FormatLength(), 4u);
  EXPECT_EQ(assigned.Format()[3], 4);
}

TEST(MediaType, FreeFunctionsCopyAndFree) {
  const CMediaType source = VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {7, 8});
  // CreateMediaType returns a heap copy with its own format block, later freed by DeleteMediaType.
  AM_MEDIA_TYPE* pCreated = CreateMediaType(&source);
  ASSERT_NE(pCreated, nullptr);
  ASSERT_NE(pCreated->pbFormat, source.Format());
  EXPECT_EQ(pCreated->cbFormat, 2u);
  EXPECT_EQ(pCreated->pbFormat[1], 8);
  EXPECT_TRUE(CMediaType(*pCreated) == source);

  AM_MEDIA_TYPE plain;
  ASSERT_EQ(CopyMediaType(&plain, pCreated), S_OK);
  DeleteMediaType(pCreated);
  // The block is read after pCreated is deleted, which proves CopyMediaType made a deep copy.
  EXPECT_EQ(plain.pbFormat[0], 7);
  FreeMediaType(plain);
  // FreeMediaType both frees the block and resets the pointer and length.
  EXPECT_EQ(plain.pbFormat, nullptr);
  EXPECT_EQ(plain.cbFormat, 0u);
  DeleteMediaType(nullptr);
}

TEST(MediaType, EqualityLooksAtTypesAndFormatBytes) {
  const CMediaType base = VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {1, 2});
  struct Case {
    const char* name;
    CMediaType other;
    bool equal;
  };
  const Case cases[] = {
      {"same", VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {1, 2}), true},
      {"other subtype", VideoType(MEDIASUBTYPE_VPVideo, FORMAT_VideoInfo, {1, 2}), false},
      {"other format type", VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, {1, 2}), false},
      {"other bytes", VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {1, 3}), false},
      {"shorter block", VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {1}), false},
  };
  // Equality needs the same subtype and format type and a format block equal in both length and
  // bytes.
  for (const Case& c : cases) EXPECT_EQ(base == c.other, c.equal) << c.name;
}

// MatchesPartial is called on the wanted type. A null GUID there matches any value, and a format
// type without a block matches any block. A block that is given must match the offered one
// exactly.
TEST(MediaType, PartialMatchTreatsNullAsAnything) {
  const CMediaType offered = VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {5, 6});
  struct Case {
    const char* name;
    CMediaType wanted;
    BOOL matches;
  };
  CMediaType anything;
  CMediaType videoOnly(MEDIATYPE_Video);
  CMediaType audioOnly(MEDIATYPE_Audio);
  const Case cases[] = {
      {"nothing pinned", anything, TRUE},
      {"major type only", videoOnly, TRUE},
      {"other major type", audioOnly, FALSE},
      {"any subtype", VideoType(MEDIASUBTYPE_NULL, FORMAT_VideoInfo, {}), TRUE},
      {"other subtype", VideoType(MEDIASUBTYPE_VPVideo, GUID_NULL, {}), FALSE},
      {"format type without block", VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {}), TRUE},
      {"other format type", VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2, {}), FALSE},
      {"same block", VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {5, 6}), TRUE},
      {"other block", VideoType(MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, {5, 7}), FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.wanted.MatchesPartial(&offered), c.matches) << c.name;
}

TEST(MediaType, FormatBufferAndValidity) {
  CMediaType mt;
  EXPECT_FALSE(mt.IsValid());
  mt.SetType(&MEDIATYPE_Video);
  EXPECT_TRUE(mt.IsValid());

  BYTE* pBlock = mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER));
  ASSERT_NE(pBlock, nullptr);
  EXPECT_EQ(mt.FormatLength(), sizeof(VIDEOINFOHEADER));
  VIDEOINFOHEADER zero{};
  // AllocFormatBuffer returns a zero-filled block of the requested length.
  EXPECT_EQ(std::memcmp(pBlock, &zero, sizeof(zero)), 0);

  mt.ResetFormatBuffer();
  EXPECT_EQ(mt.Format(), nullptr);
  EXPECT_EQ(mt.FormatLength(), 0u);

  // A sample size of 0 clears bFixedSizeSamples, and a nonzero size sets it.
  mt.SetSampleSize(0);
  EXPECT_FALSE(mt.bFixedSizeSamples);
  mt.SetSampleSize(1200);
  EXPECT_TRUE(mt.bFixedSizeSamples);
  EXPECT_EQ(mt.lSampleSize, 1200u);
}

}  // namespace
