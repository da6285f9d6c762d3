// The GIF block walk of the picture control over hand-made files: counting the
// graphic blocks, cutting one-frame GIFs with their delays, disposal methods and
// places, and stopping at damage; then loading whole files into a control.
#include "../skin/test_images.h"
#include "gif_fixture.h"

namespace {

// A test name from a case's description.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  // Google Test accepts only letters, digits and underscores in a parameter name, so every other
  // character becomes '_'. For example, "one frame" becomes "one_frame". The cast to unsigned char
  // keeps isalnum defined for bytes above 127.
  std::string name = info.param.name;
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// One cut frame as CutNextFrame reports it. The delay is in the control block's centiseconds. A
// frame without a control block of its own reports delay -1 and dispose 0.
struct FrameExpect {
  int delay;
  int dispose;
  int x, y, cx, cy;
};

// graphics is how many times StepOverGraphic succeeds over the file. frames lists, in order, what
// CutNextFrame returns for each frame until it returns nothing.
struct WalkCase {
  const char* name;
  Bytes gif;
  int graphics;
  std::vector<FrameExpect> frames;
};

// 13 bytes of signature and logical screen, then 4 colours × 3 bytes of global table, so the first
// block starts at byte 25.
Bytes Header() { return GifHeader(8, 8, kPalette); }

// The loop block ahead of the first control block is not a graphic, so this counts as three
// graphics. The blue image has no control block, which is why its frame expects delay -1 and
// dispose 0.
Bytes ThreeFrames() {
  Bytes gif = Header();
  Append(gif, LoopBlock());
  Append(gif, ControlBlock(5, 1));
  Append(gif, ImageBlock(SolidImage(0, 0, 8, 8, kRedIndex), kPaletteBits));
  Append(gif, ControlBlock(100, 2, kWhiteIndex));
  Append(gif, ImageBlock(SolidImage(2, 2, 4, 4, kGreenIndex), kPaletteBits));
  Append(gif, ImageBlock(SolidImage(6, 6, 2, 2, kBlueIndex), kPaletteBits));
  Trailer(gif);
  return gif;
}

std::vector<WalkCase> WalkCases() {
  std::vector<WalkCase> cases;
  {
    Bytes gif = Header();
    Append(gif, ControlBlock(10, 1));
    Append(gif, ImageBlock(SolidImage(0, 0, 8, 8, kRedIndex), kPaletteBits));
    Trailer(gif);
    cases.push_back({"one frame", gif, 1, {{10, 1, 0, 0, 8, 8}}});
  }
  cases.push_back({"three frames", ThreeFrames(), 3, {{5, 1, 0, 0, 8, 8}, {100, 2, 2, 2, 4, 4}, {-1, 0, 6, 6, 2, 2}}});
  {
    Bytes gif = Header();
    Append(gif, ControlBlock(7, 3));
    Append(gif, CommentBlock("between"));
    Append(gif, ImageBlock(SolidImage(1, 2, 3, 4, kBlueIndex), kPaletteBits));
    Trailer(gif);
    cases.push_back({"comment between control and image", gif, 1, {{7, 3, 1, 2, 3, 4}}});
  }
  {
    Bytes gif = Header();
    Append(gif, ControlBlock(4, 0));
    // A plain text extension counts as a graphic of its own and takes the control block before it.
    // Its frame covers the whole 8x8 screen, and the image after it is left without a control
    // block.
    Append(gif, PlainTextBlock("text"));
    Append(gif, ImageBlock(SolidImage(0, 0, 2, 2, kRedIndex), kPaletteBits));
    Trailer(gif);
    cases.push_back({"plain text covers the screen", gif, 2, {{4, 0, 0, 0, 8, 8}, {-1, 0, 0, 0, 2, 2}}});
  }
  {
    // Six colours need TableBits(6) = 3, an eight-entry local table. The frame comes out like any
    // other, with no control block.
    GifImage local = SolidImage(0, 0, 4, 4, 1);
    local.localColours = {kWhite, kBlue, kGreen, kRed, kRed, kRed};
    Bytes gif = Header();
    Append(gif, ImageBlock(local));
    Append(gif, ImageBlock(SolidImage(4, 4, 4, 4, kRedIndex), kPaletteBits));
    Trailer(gif);
    cases.push_back({"local colour table", gif, 2, {{-1, 0, 0, 0, 4, 4}, {-1, 0, 4, 4, 4, 4}}});
  }
  {
    Bytes gif = ThreeFrames();
    // The damaged third image is neither counted nor cut; the two frames before it survive.
    gif.resize(gif.size() - 8);  // inside the last image's data
    cases.push_back({"truncated in the last frame", gif, 2, {{5, 1, 0, 0, 8, 8}, {100, 2, 2, 2, 4, 4}}});
  }
  {
    Bytes gif = Header();
    Append(gif, ControlBlock(3, 0));
    Bytes image = ImageBlock(SolidImage(0, 0, 8, 8, kRedIndex), kPaletteBits);
    image.pop_back();      // the terminator
    // This sub-block claims 200 bytes where one follows, and no trailer comes after it. The whole
    // frame, control block included, is neither counted nor cut.
    image.push_back(200);  // a sub-block that runs past the end
    image.push_back(1);
    Append(gif, image);
    cases.push_back({"block size past the end", gif, 0, {}});
  }
  {
    Bytes gif = Header();
    Append(gif, ImageBlock(SolidImage(0, 0, 8, 8, kRedIndex), kPaletteBits));
    // The extension label 0x99 is unknown, although its sub-block chain (size 1, one byte,
    // terminator) is complete. The walk stops there, so the green image after it is never reached.
    Append(gif, Bytes{0x21, 0x99, 1, 0, 0});
    Append(gif, ImageBlock(SolidImage(0, 0, 8, 8, kGreenIndex), kPaletteBits));
    Trailer(gif);
    cases.push_back({"unknown extension stops the walk", gif, 1, {{-1, 0, 0, 0, 8, 8}}});
  }
  {
    Bytes gif = Header();
    // The walk ends at the trailer, so the image written after it does not count.
    Trailer(gif);
    Append(gif, ImageBlock(SolidImage(0, 0, 8, 8, kRedIndex), kPaletteBits));
    cases.push_back({"trailer first", gif, 0, {}});
  }
  {
    Bytes gif = Header();
    Append(gif, ControlBlock(2, 1));
    // Both control blocks go into the same frame. The values of the first one (delay 2, dispose 1)
    // are the ones reported.
    Append(gif, ControlBlock(9, 2));
    Append(gif, ImageBlock(SolidImage(0, 0, 8, 8, kRedIndex), kPaletteBits));
    Trailer(gif);
    cases.push_back({"a second control block belongs to the frame", gif, 1, {{2, 1, 0, 0, 8, 8}}});
  }
  {
    Bytes gif = Header();
    // The block claims 4 bytes of data but only one follows, and no trailer closes the file.
    Append(gif, Bytes{0x21, 0xF9, 4, 0});  // a control block cut short
    cases.push_back({"control block cut short", gif, 0, {}});
  }
  return cases;
}

// Failure messages print the case's name instead of its bytes.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class GifWalk : public ::testing::TestWithParam<WalkCase> {
 protected:
  // The walk alone, without loading.
  void Attach(CGifPicture& picture, const Bytes& gif) {
    // These fields are what the loader would fill from the header. 12 is the 4-entry global table
    // of Header(), and 8 × 8 is its logical screen.
    picture.m_pBytes = gif.data();
    picture.m_cbData = static_cast<UINT>(gif.size());
    picture.m_cbColourTable = 12;
    picture.m_cxPicture = 8;
    picture.m_cyPicture = 8;
    picture.RewindBlocks();
  }
};

TEST_P(GifWalk, CountsAndCutsTheFrames) {
  const WalkCase& c = GetParam();
  CGifPicture picture;
  Attach(picture, c.gif);
  int graphics = 0;
  while (picture.StepOverGraphic()) ++graphics;
  EXPECT_EQ(graphics, c.graphics);
  EXPECT_LE(picture.m_nBlockPos, c.gif.size());

  // The count left the walk where it stopped, so cutting starts again from the first block.
  picture.RewindBlocks();
  std::vector<FrameExpect> cut;
  while (true) {
    // These sentinels differ from every expected value, so a delay of -1 proves CutNextFrame wrote
    // it and did not just leave the variable alone.
    int delay = 12345;
    int dispose = 12345;
    SIZE size{-1, -1};
    POINT pos{-1, -1};
    const Bytes one = picture.CutNextFrame(&delay, &size, &pos, &dispose);
    if (one.empty()) break;
    // Header, logical screen and colour table of the file, the frame's blocks, trailer.
    ASSERT_GT(one.size(), 26u);
    // Each cut frame is a one-frame GIF. It begins with the file's 25 bytes of header and table
    // and ends with the 0x3B trailer, so 26 bytes would hold no block at all.
    EXPECT_TRUE(std::equal(one.begin(), one.begin() + 25, c.gif.begin()));
    EXPECT_EQ(one.back(), 0x3B);
    cut.push_back({delay, dispose, static_cast<int>(pos.x), static_cast<int>(pos.y), static_cast<int>(size.cx),
                   static_cast<int>(size.cy)});
  }
  // Checked as an assertion, so the index loop below never reads past either vector.
  ASSERT_EQ(cut.size(), c.frames.size());
  for (size_t i = 0; i < cut.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cut[i].delay, c.frames[i].delay);
    EXPECT_EQ(cut[i].dispose, c.frames[i].dispose);
    EXPECT_EQ(cut[i].x, c.frames[i].x);
    EXPECT_EQ(cut[i].y, c.frames[i].y);
    EXPECT_EQ(cut[i].cx, c.frames[i].cx);
    EXPECT_EQ(cut[i].cy, c.frames[i].cy);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, GifWalk, ::testing::ValuesIn(WalkCases()), CaseName<WalkCase>);

TEST(GifWalkBlocks, CommentBetweenControlAndImageIsPartOfTheFrame) {
  Bytes gif = Header();
  const Bytes control = ControlBlock(7, 3);
  const Bytes comment = CommentBlock("between");
  const Bytes image = ImageBlock(SolidImage(0, 0, 8, 8, kBlueIndex), kPaletteBits);
  Append(gif, control);
  Append(gif, comment);
  Append(gif, image);
  Trailer(gif);
  CGifPicture picture;
  picture.m_pBytes = gif.data();
  picture.m_cbData = static_cast<UINT>(gif.size());
  picture.m_cbColourTable = 12;
  picture.RewindBlocks();
  int delay, dispose;
  SIZE size;
  POINT pos;
  const Bytes one = picture.CutNextFrame(&delay, &size, &pos, &dispose);
  // The expected frame is the header prefix, the control block, the comment and the image, in file
  // order, then a trailer. The comment is kept, not skipped.
  Bytes expected(gif.begin(), gif.begin() + 25);
  Append(expected, control);
  Append(expected, comment);
  Append(expected, image);
  Trailer(expected);
  EXPECT_EQ(one, expected);
}

TEST(GifWalkBlocks, SizesByKind) {
  Bytes gif = Header();
  const size_t at = gif.size();
  Append(gif, LoopBlock());
  CGifPicture picture;
  picture.m_pBytes = gif.data();
  picture.m_cbData = static_cast<UINT>(gif.size());
  // at = 25, the loop block. Its size is 3 + 11 identifier bytes + sub-blocks (1 + 3 + 1) = 19
  // bytes.
  picture.m_nBlockPos = static_cast<UINT>(at);
  EXPECT_EQ(picture.BlockKindAt(), CGifPicture::BLOCK_APPLICATION);
  EXPECT_EQ(picture.BlockSize(), static_cast<long long>(gif.size() - at));
  picture.m_nBlockPos = static_cast<UINT>(gif.size());
  EXPECT_EQ(picture.BlockKindAt(), CGifPicture::BLOCK_UNKNOWN) << "at the end of the data";
  EXPECT_EQ(picture.BlockSize(), -1);
  EXPECT_FALSE(picture.StepOverBlock());
  // Shrinking the data by one byte cuts off the sub-block chain's 0 terminator. BlockSize then
  // gives 0, not the -1 it gives at the end of the data.
  picture.m_cbData = static_cast<UINT>(gif.size() - 1);
  picture.m_nBlockPos = static_cast<UINT>(at);
  EXPECT_EQ(picture.BlockSize(), 0) << "the chain's terminator is missing";
  EXPECT_FALSE(picture.StepOverBlock());
  EXPECT_EQ(picture.m_nBlockPos, at) << "a failed step stays";
}

// frames is the size of m_frames, which stays 0 for a picture that loads as a still. cx and cy are
// the expected picture and window size.
struct LoadCase {
  const char* name;
  Bytes data;
  BOOL loaded;
  bool animated;
  size_t frames;
  int cx, cy;
};

Bytes StillBmp(TempFolder& folder) {
  WriteBmp(folder.path + "/still.bmp", 5, 3, [](int, int) { return kBlue; });
  std::FILE* in = std::fopen((folder.path + "/still.bmp").c_str(), "rb");
  Bytes bytes(4096);
  // The buffer is cut down to the count fread returned, so bytes holds exactly the file.
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
  std::fclose(in);
  return bytes;
}

std::vector<LoadCase> LoadCases() {
  std::vector<LoadCase> cases;
  {
    Bytes gif = Header();
    Append(gif, ImageBlock(SolidImage(0, 0, 8, 8, kRedIndex), kPaletteBits));
    Trailer(gif);
    // A single frame loads as a still picture: not animated, with m_frames empty.
    cases.push_back({"one frame is still", gif, TRUE, false, 0, 8, 8});
  }
  cases.push_back({"three frames animate", ThreeFrames(), TRUE, true, 3, 8, 8});
  {
    Bytes gif = ThreeFrames();
    gif.resize(gif.size() - 8);
    cases.push_back({"truncated keeps the frames before", gif, TRUE, true, 2, 8, 8});
  }
  {
    Bytes gif = GifHeader(8, 8, kPalette, "12x");
    Append(gif, ImageBlock(SolidImage(0, 0, 8, 8, kRedIndex), kPaletteBits));
    Trailer(gif);
    cases.push_back({"unknown version is still a GIF", gif, TRUE, false, 0, 8, 8});
  }
  {
    // Without the size check, these two frames would animate.
    Bytes gif = GifHeader(65535, 65535, kPalette);
    Append(gif, ImageBlock(SolidImage(0, 0, 1, 1, kRedIndex), kPaletteBits));
    Append(gif, ImageBlock(SolidImage(0, 0, 1, 1, kRedIndex), kPaletteBits));
    Trailer(gif);
    cases.push_back({"oversized screen is refused", gif, FALSE, false, 0, 0, 0});
  }
  {
    Bytes gif = Header();
    // 13 bytes of header and only 7 of the 12 colour-table bytes.
    gif.resize(20);
    cases.push_back({"colour table cut short", gif, FALSE, false, 0, 0, 0});
  }
  // Signature and width only; the height and the rest are missing.
  cases.push_back({"header cut short", Bytes{'G', 'I', 'F', '8', '9', 'a', 8, 0}, FALSE, false, 0, 0, 0});
  {
    Bytes gif = Header();
    Trailer(gif);
    cases.push_back({"no graphic", gif, FALSE, false, 0, 0, 0});
  }
  {
    Bytes gif = Header();
    Append(gif, ImageBlock(SolidImage(0, 0, 8, 8, kRedIndex), kPaletteBits));
    // The second frame reaches (10, 10) on an 8x8 screen and is dropped. The one frame left loads
    // as a still.
    Append(gif, ImageBlock(SolidImage(6, 6, 4, 4, kGreenIndex), kPaletteBits));
    Trailer(gif);
    cases.push_back({"frame off the screen is dropped", gif, TRUE, false, 0, 8, 8});
  }
  // Neither a GIF nor any other picture format.
  cases.push_back({"garbage", Bytes{1, 2, 3, 4, 5}, FALSE, false, 0, 0, 0});
  return cases;
}

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class GifLoad : public GifControlTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(GifLoad, LoadsOrRefuses) {
  const LoadCase& c = GetParam();
  EXPECT_EQ(Load(c.data), c.loaded);
  EXPECT_EQ(picture->IsAnimated(), c.animated);
  EXPECT_EQ(picture->m_frames.size(), c.frames);
  // The fixture gives the control a parent window, so its drawing surfaces are ready exactly when
  // the load succeeds.
  EXPECT_EQ(picture->m_bSurfacesReady, c.loaded);
  EXPECT_EQ(picture->m_pBytes, nullptr) << "the data is not kept";
  if (!c.loaded) {
    EXPECT_FALSE(picture->StartAnimation());
    return;
  }
  EXPECT_EQ(picture->GetPictureSize(), CSize(c.cx, c.cy));
  CRect window;
  picture->GetWindowRect(&window);
  EXPECT_EQ(window.Size(), CSize(c.cx, c.cy)) << "the window takes the picture's size";
  // For a still picture StartAnimation returns TRUE; for an animated one it returns FALSE.
  EXPECT_EQ(picture->StartAnimation(), c.animated ? FALSE : TRUE);
  picture->StopAnimation();
}

INSTANTIATE_TEST_SUITE_P(Files, GifLoad, ::testing::ValuesIn(LoadCases()), CaseName<LoadCase>);

TEST_F(GifControlTest, StillPicturesOfOtherFormats) {
  TempFolder folder;
  const Bytes bmp = StillBmp(folder);
  ASSERT_TRUE(Load(bmp));
  // The BMP loads through the same call as a still picture, not as a GIF. (4, 2) is its
  // bottom-right pixel.
  EXPECT_FALSE(picture->m_bGif);
  EXPECT_EQ(picture->GetPictureSize(), CSize(5, 3));
  EXPECT_TRUE(picture->StartAnimation());
  EXPECT_EQ(Composed(4, 2), kBlue);
}

TEST_F(GifControlTest, LoadFileReadsTheWholeFile) {
  TempFolder folder;
  const Bytes gif = ThreeFrames();
  const std::string path = folder.path + "/anim.gif";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(gif.data(), 1, gif.size(), out);
  std::fclose(out);
  EXPECT_TRUE(picture->LoadFile(path.c_str()));
  EXPECT_EQ(picture->m_frames.size(), 3u);
  // The earlier load left three frames, so the empty m_frames shows that the failed load cleared
  // them.
  EXPECT_FALSE(picture->LoadFile((folder.path + "/missing.gif").c_str()));
  EXPECT_TRUE(picture->m_frames.empty()) << "a failed load leaves the control empty";
}

TEST_F(GifControlTest, FramesBeyondThePixelBudgetAreLeftOut) {
  // Full-screen frames of almost no data: their size alone would decide the memory.
  constexpr int kSide = 2048;
  // Each frame costs 2048 × 2048 pixels. The loop writes kKept + 1 frames, one more than fits the
  // budget, and expects exactly kKept to be kept.
  constexpr long long kKept = CGifPicture::kMaxFramePixels / (kSide * kSide);
  Bytes gif = GifHeader(kSide, kSide, kPalette);
  for (long long i = 0; i <= kKept; ++i) {
    Bytes image = ImageBlock(SolidImage(0, 0, kSide, kSide, kRedIndex), kPaletteBits);
    // This works because no local table is written: 10 bytes of descriptor plus the code-size
    // byte.
    image.resize(11);  // descriptor and code size, then one byte: a clear code
    Append(image, SubBlocks(Bytes{0x04}));
    Append(gif, image);
  }
  Trailer(gif);
  ASSERT_TRUE(Load(gif));
  EXPECT_EQ(static_cast<long long>(picture->m_frames.size()), kKept);
}

TEST_F(GifControlTest, OneFrameShowsInItsPlaceOverTheMenuColour) {
  Bytes gif = Header();
  Append(gif, ImageBlock(SolidImage(2, 3, 4, 2, kGreenIndex), kPaletteBits));
  Trailer(gif);
  ASSERT_TRUE(Load(gif));
  ASSERT_TRUE(picture->StartAnimation());
  // The 4x2 frame at (2, 3) covers x 2–5 and y 3–4. Two of its corners are checked, then the
  // pixels just left of, right of and below it, which show the menu colour.
  EXPECT_EQ(Composed(2, 3), kGreen);
  EXPECT_EQ(Composed(5, 4), kGreen);
  EXPECT_EQ(Composed(1, 3), GetSysColor(COLOR_MENU));
  EXPECT_EQ(Composed(6, 4), GetSysColor(COLOR_MENU));
  EXPECT_EQ(Composed(2, 5), GetSysColor(COLOR_MENU));
}

}  // namespace
