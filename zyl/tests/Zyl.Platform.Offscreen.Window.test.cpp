/*
 * Tests for the offscreen window: how the dirty-repaint mode is read from text and from the
 * process environment, the window's starting state, surface and attribute handling, painting
 * order, how invalidations merge into one dirty rectangle, the partial-repaint counters, the
 * mismatch check and popup bookkeeping. Most tests use the OffscreenFixture window, which the
 * expectations treat as 16 by 12, and build controls with Place or NewControl before Settle. Tests
 * that depend on the mode branch on Mode(): in 0 every invalidation repaints everything, in 1 only
 * the dirty rectangle is repainted, and in 2 that partial repaint is followed by a full one that
 * is compared against it.
 */
#include "Zyl.Platform.Offscreen.Fixture.h"
#include "Zyl.Platform.Offscreen.Diagnostics.h"
#include "Zyl.Test.Env.h"
#include "Zyl.Test.Image.h"

#include <functional>
#include <tuple>
#include <utility>

namespace Zyl::Testing {
namespace {

using System::MakeRef;

// Pairs an input text with the mode DirtyModeFromText must return for it.
struct TModeText {
    const char16_t* Text;
    int32_t Mode;
};

class DirtyModeText : public ::testing::TestWithParam<TModeText> {};

// Only the exact texts "1" and "check" select modes 1 and 2; a different case, another truthy
// word, another digit, empty text and surrounding spaces all give 0.
TEST_P(DirtyModeText, SelectsOnlyExactValues) {
    EXPECT_EQ(DirtyModeFromText(GetParam().Text), GetParam().Mode);
}

INSTANTIATE_TEST_SUITE_P(Offscreen, DirtyModeText,
                         ::testing::Values(TModeText{u"1", 1}, TModeText{u"check", 2}, TModeText{u"Check", 0},
                                           TModeText{u"true", 0}, TModeText{u"2", 0}, TModeText{u"", 0},
                                           TModeText{u" 1", 0}, TModeText{u"check ", 0}));

// An unset ZYL_DIRTY is read as empty text, which the table above maps to 0.
TEST(OffscreenDirtyMode, FollowsTheEnvironmentOfTheProcess) {
    EXPECT_EQ(DirtyRepaintMode(), DirtyModeFromText(GetEnvVar(u"ZYL_DIRTY").value_or(u"")));
}

using OffscreenWindow = OffscreenFixture;

// The window is made directly rather than taken from the fixture, so it has the default 320 by 240
// size. Its first render is a full one, so the dirty fields span the whole window and the far
// corner (319, 239) holds the background.
TEST_F(OffscreenWindow, StartsHiddenAt320By240WithAFullRepaintPending) {
    const TRef<TOffscreenWindow> window = MakeRef<TCountedWindow>(App.Get());
    EXPECT_EQ(window->GetWidth(), 320);
    EXPECT_EQ(window->GetHeight(), 240);
    EXPECT_FALSE(window->Visible);
    EXPECT_TRUE(window->RepaintPending);
    EXPECT_TRUE(window->FullRepaint);
    ASSERT_NE(window->GetSurface(), nullptr);
    EXPECT_EQ(window->GetSurface()->Width(), 320);
    EXPECT_FALSE(window->GetSurface()->HasAlpha());
    window->RenderWindowSurface();
    EXPECT_EQ(std::vector<int32_t>({window->DirtyLeft, window->DirtyTop, window->DirtyRight, window->DirtyBottom}),
              std::vector<int32_t>({0, 0, 320, 240}));
    EXPECT_EQ(Testing::ColorAt(*window->Surface, 319, 239), kBackground);
    window->Dispose();
}

// With platform services removed for this scope no surface is created, so rendering cannot run and
// the repaint stays pending even after Show.
TEST_F(OffscreenWindow, HasNoSurfaceWithoutPlatformServices) {
    const TScopedPlatformServices none(nullptr);
    const TRef<TOffscreenWindow> window = NewWindow(8, 8);
    EXPECT_EQ(window->GetSurface(), nullptr);
    window->Show();
    window->RenderWindowSurface();
    EXPECT_TRUE(window->RepaintPending);
}

// The first render consumes the pending invalidation; the second finds nothing to do, logs no
// paint and leaves the dirty fields exactly as the first one set them.
TEST_F(OffscreenWindow, RendersNothingWhenNothingIsPending) {
    const TRef<TOffscreenControl> a = Place("A", kRed, 1, 1, 3, 3);
    Settle();
    a->Invalidate();
    Window->RenderWindowSurface();
    const std::vector<int32_t> painted{Window->DirtyLeft, Window->DirtyTop, Window->DirtyRight, Window->DirtyBottom};
    Log->Clear();
    Window->RenderWindowSurface();
    EXPECT_EQ(LogText(), "");
    EXPECT_EQ(std::vector<int32_t>({Window->DirtyLeft, Window->DirtyTop, Window->DirtyRight, Window->DirtyBottom}),
              painted);
}

// 16 by 12 is the fixture window's current size, so the surface is kept and nothing is scheduled;
// 20 by 10 allocates a new surface, asks for a full repaint and signals one resize.
TEST_F(OffscreenWindow, SetSizeReplacesTheSurfaceOnlyForANewSize) {
    WindowSink();
    Settle();
    const TRef<TPlatformSurface> before = Window->GetSurface();
    Window->SetSize(16, 12);
    EXPECT_EQ(Window->GetSurface(), before);
    EXPECT_FALSE(Window->RepaintPending);
    Window->SetSize(20, 10);
    EXPECT_NE(Window->GetSurface(), before);
    EXPECT_EQ(Window->GetSurface()->Width(), 20);
    EXPECT_TRUE(Window->FullRepaint);
    EXPECT_EQ(LogText(), "W:Resized(20,10)");
}

// Setting the state the window already has signals nothing, and so does repeating Maximized,
// leaving exactly one logged change.
TEST_F(OffscreenWindow, SignalsOnlyARealWindowStateChange) {
    WindowSink();
    Window->SetWindowState(WindowStateNormal);
    Window->SetWindowState(WindowStateMaximized);
    Window->SetWindowState(WindowStateMaximized);
    EXPECT_EQ(LogText(), "W:WindowStateChanged(2)");
    EXPECT_EQ(Window->GetWindowState(), WindowStateMaximized);
}

// Each setter only records its value in a field. The client origin equals the position here, and
// SetCursor changes WindowCursor while CurrentCursor stays 0.
TEST_F(OffscreenWindow, StoresItsAttributes) {
    Window->SetTitle(u"Instalador");
    Window->SetPosition(30, 40);
    Window->SetBorderStyle(BorderStyleDialog);
    Window->SetStayOnTop(true);
    Window->SetNoActivate(true);
    Window->SetFrameTheme(true, 1, 2, 3);
    Window->SetSizeConstraints(4, 5, 6, 7);
    Window->SetCursor(CursorHand);
    const TRef<TPlatformSurface> icon = MakeRef<TMemorySurface>(1, 1, true);
    Window->SetIcon(icon.Get());
    const TRef<TOffscreenWindow> owner = NewWindow();
    Window->SetOwner(owner.Get());
    int32_t x = 0, y = 0;
    Window->GetPosition(x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(30, 40));
    Window->GetClientOrigin(x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(30, 40));
    EXPECT_EQ(Window->GetTitle(), u"Instalador");
    EXPECT_EQ(Window->BorderStyle, BorderStyleDialog);
    EXPECT_TRUE(Window->StayOnTop && Window->NoActivate && Window->HasIcon && Window->FrameDark);
    EXPECT_EQ(std::vector<int32_t>({Window->FrameCaptionColor, Window->FrameTextColor, Window->FrameBorderColor,
                                    Window->MinWidth, Window->MinHeight, Window->MaxWidth, Window->MaxHeight}),
              std::vector<int32_t>({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Window->Owner.Get(), owner.Get());
    EXPECT_EQ(Window->WindowCursor, CursorHand);
    EXPECT_EQ(Window->CurrentCursor, 0);
    // Showing asks for a full repaint; after Settle has drawn it, Hide leaves nothing pending.
    Window->Show();
    EXPECT_TRUE(Window->Visible && Window->FullRepaint);
    Settle();
    Window->Hide();
    EXPECT_FALSE(Window->Visible);
    EXPECT_FALSE(Window->RepaintPending);
}

// Painting: each sink fills its control with its colour; a full repaint.

struct TPaintCase {
    const char* Name;
    // Adds the controls of the case to the fixture before the forced repaint.
    std::function<void(OffscreenFixture&)> Build;
    // The paint events expected, in order, separated by spaces.
    const char* Log;
    // (x, y, colour) of the window afterwards.
    std::vector<std::tuple<int32_t, int32_t, int32_t>> Pixels;
};

// Makes gtest print a case by its name.
void PrintTo(const TPaintCase& c, std::ostream* os) { *os << c.Name; }

class Painting : public OffscreenFixture, public ::testing::WithParamInterface<TPaintCase> {};

TEST_P(Painting, FillsTheSurfaceInZOrder) {
    GetParam().Build(*this);
    // The log is cleared after Build so only the events of this full repaint are compared.
    Log->Clear();
    Window->Invalidate();
    Window->RenderWindowSurface();
    EXPECT_EQ(LogText(), GetParam().Log);
    for (const auto& [x, y, colour] : GetParam().Pixels)
        EXPECT_EQ(ColorAt(x, y), colour) << "at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Offscreen, Painting,
    ::testing::Values(
        TPaintCase{"TheBackgroundWithoutASink", [](auto&) {}, "", {{0, 0, kBackground}, {15, 11, kBackground}}},
        TPaintCase{"TheWindowSinkInsteadOfTheBackground", [](auto& f) { f.WindowSink(kYellow); }, "W:Paint",
                   {{0, 0, kYellow}, {15, 11, kYellow}}},
        TPaintCase{"LaterSiblingsAboveEarlierOnes",
                   [](auto& f) {
                       // A covers 0..8 and B 4..12 in both axes, so (5, 5) lies in both and shows
                       // green because B is painted after A; (12, 1) lies outside both.
                       f.Place("A", kRed, 0, 0, 8, 8);
                       f.Place("B", kGreen, 4, 4, 8, 8);
                   },
                   "A:Paint B:Paint", {{1, 1, kRed}, {5, 5, kGreen}, {11, 11, kGreen}, {12, 1, kBackground}}},
        TPaintCase{"PopupsAboveEveryTopLevelControl",
                   [](auto& f) {
                       // The popup is added first, yet paints last: it covers 2..6 on top of T, so
                       // (3, 3) is blue and (6, 6) falls back to T's red.
                       f.Window->AddPopupChild(f.NewControl("P", kBlue, 0, 0, 4, 4).Get(), 2, 2);
                       f.Place("T", kRed, 0, 0, 16, 12);
                   },
                   "T:Paint P:Paint", {{3, 3, kBlue}, {6, 6, kRed}}},
        TPaintCase{"AChildClippedToItsParent",
                   [](auto& f) {
                       // P spans 2..8; C starts at window (6, 6) with size 10 but is clipped to P,
                       // so (7, 7) is green while (8, 8) and (9, 6) keep the background.
                       f.Place("C", kGreen, 4, 4, 10, 10, f.Place("P", kRed, 2, 2, 6, 6).Get());
                   },
                   "P:Paint C:Paint", {{3, 3, kRed}, {7, 7, kGreen}, {8, 8, kBackground}, {9, 6, kBackground}}},
        TPaintCase{"NothingOfAnInvisibleSubtree",
                   [](auto& f) {
                       const TRef<TOffscreenControl> parent = f.Place("P", kRed, 0, 0, 8, 8);
                       f.Place("C", kGreen, 1, 1, 4, 4, parent.Get());
                       // Hiding the parent also hides its child, so neither paints and the log
                       // stays empty.
                       parent->SetVisible(false);
                   },
                   "", {{2, 2, kBackground}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A covers (0, 0, 3, 3) and B (10, 6, 13, 9) as left, top, right, bottom with exclusive right and
// bottom edges, so their union is (0, 0, 13, 9); C begins at x 13 and is left out.
TEST_F(OffscreenWindow, PaintsOnlyTheControlsInsideAPartialRegion) {
    const TRef<TOffscreenControl> a = Place("A", kRed, 0, 0, 3, 3);
    const TRef<TOffscreenControl> b = Place("B", kGreen, 10, 6, 3, 3);
    Place("C", kBlue, 13, 0, 2, 2);
    WindowSink(kYellow);
    Settle();
    a->Invalidate();
    b->Invalidate();
    Window->RenderWindowSurface();
    if (Mode() == 0) {
        EXPECT_EQ(LogText(), "W:Paint A:Paint B:Paint C:Paint");
    } else {
        // One repaint of the bounding rectangle (0, 0, 13, 9): C lies outside
        // it. The check then paints everything once more.
        const std::string partial = "W:Paint A:Paint B:Paint";
        EXPECT_EQ(LogText(), Mode() == 1 ? partial : partial + " W:Paint A:Paint B:Paint C:Paint");
        EXPECT_EQ(std::vector<int32_t>({Window->DirtyLeft, Window->DirtyTop, Window->DirtyRight, Window->DirtyBottom}),
                  std::vector<int32_t>({0, 0, 13, 9}));
    }
}

// Dirty rectangle: invalidation sequences after a settled frame.

struct TDirtyCase {
    const char* Name;
    // Runs the invalidation sequence against the fixture, its window and the six controls built by
    // the test.
    std::function<void(OffscreenFixture&, TOffscreenWindow&, std::vector<TRef<TOffscreenControl>>&)> Play;
    // In the partial modes.
    bool Full;
    // Expected dirty rectangle as left, top, right, bottom, right and bottom exclusive.
    std::vector<int32_t> Rect;
    // In mode 0, where control invalidations never touch the rectangle.
    bool FullInMode0;
    // Only the removal case expects nothing pending in mode 0.
    bool PendingInMode0 = true;
};

void PrintTo(const TDirtyCase& c, std::ostream* os) { *os << c.Name; }

class DirtyRectangle : public OffscreenFixture, public ::testing::WithParamInterface<TDirtyCase> {};

// Controls: 0 at (1, 1, 3, 3), 1 at (10, 6, 4, 4), 2 at (20, 20, 4, 4),
// 3 at (-2, -3, 5, 5), 4 at (14, 10, 5, 5); 5 a child of 1 at (1, 2, 2, 2).
TEST_P(DirtyRectangle, MergesAsTheSequenceAsks) {
    // Left, top, width and height of controls 0 to 4, all direct children of the window.
    const int32_t bounds[][4] = {{1, 1, 3, 3}, {10, 6, 4, 4}, {20, 20, 4, 4}, {-2, -3, 5, 5}, {14, 10, 5, 5}};
    std::vector<TRef<TOffscreenControl>> c;
    for (const auto& b : bounds) {
        c.push_back(NewControl("", -1, 0, 0, b[2], b[3]));
        Window->AddChild(c.back().Get(), b[0], b[1]);
    }
    // Control 5 sits at (1, 2) inside control 1 at (10, 6), that is at window (11, 8) to (13, 10).
    c.push_back(NewControl("", -1, 0, 0, 2, 2));
    c[1]->AddChild(c[5].Get(), 1, 2);
    Settle();
    GetParam().Play(*this, *Window, c);
    const std::vector<int32_t> rect{Window->DirtyLeft, Window->DirtyTop, Window->DirtyRight, Window->DirtyBottom};
    // Mode 0 keeps the rectangle at the whole window whatever the sequence did.
    if (Mode() == 0) {
        EXPECT_EQ(Window->RepaintPending, GetParam().PendingInMode0);
        EXPECT_EQ(Window->FullRepaint, GetParam().FullInMode0);
        EXPECT_EQ(rect, std::vector<int32_t>({0, 0, 16, 12}));
    } else {
        EXPECT_TRUE(Window->RepaintPending);
        EXPECT_EQ(Window->FullRepaint, GetParam().Full);
        EXPECT_EQ(rect, GetParam().Rect);
    }
}

// The whole 16 by 12 window as a dirty rectangle.
const std::vector<int32_t> kWhole{0, 0, 16, 12};

INSTANTIATE_TEST_SUITE_P(
    Offscreen, DirtyRectangle,
    ::testing::Values(
        TDirtyCase{"OneControl", [](auto&, auto&, auto& c) { c[0]->Invalidate(); }, false, {1, 1, 4, 4}, false},
        TDirtyCase{"UnionOfTwoControls",
                   [](auto&, auto&, auto& c) {
                       c[0]->Invalidate();
                       c[1]->Invalidate();
                   },
                   false, {1, 1, 14, 10}, false},
        TDirtyCase{"AChildInWindowCoordinates", [](auto&, auto&, auto& c) { c[5]->Invalidate(); }, false,
                   {11, 8, 13, 10}, false},
        TDirtyCase{"AControlOutsideTheWindowLeavesTheRectangle", [](auto&, auto&, auto& c) { c[2]->Invalidate(); },
                   false, kWhole, false},
        TDirtyCase{"ClippedToTheWindowAtTheTopLeft", [](auto&, auto&, auto& c) { c[3]->Invalidate(); }, false,
                   {0, 0, 3, 2}, false},
        TDirtyCase{"ClippedToTheWindowAtTheBottomRight", [](auto&, auto&, auto& c) { c[4]->Invalidate(); },
                   false, {14, 10, 16, 12}, false},
        TDirtyCase{"APendingFullRepaintIsKept",
                   [](auto&, auto& w, auto& c) {
                       // A full repaint asked for first is not narrowed by the control
                       // invalidation that follows.
                       w.Invalidate();
                       c[0]->Invalidate();
                   },
                   true, kWhole, true},
        TDirtyCase{"DisablingInvalidates", [](auto&, auto&, auto& c) { c[0]->SetEnabled(false); }, false,
                   {1, 1, 4, 4}, false},
        TDirtyCase{"MovingAsksForAFullRepaint", [](auto&, auto&, auto& c) { c[0]->SetBounds(2, 2, 3, 3); }, true,
                   kWhole, false},
        TDirtyCase{"HidingAsksForAFullRepaint", [](auto&, auto&, auto& c) { c[0]->SetVisible(false); }, true,
                   kWhole, false},
        TDirtyCase{"RemovingAsksForAFullRepaint", [](auto&, auto&, auto& c) { c[5]->RemoveFromParent(); }, true,
                   kWhole, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// A 3 by 3 control gives a partial area of 9; the full repaint after it adds to neither counter.
TEST_F(OffscreenWindow, CountsOnlyPartialRepaints) {
    const TRef<TOffscreenControl> a = Place("", -1, 1, 1, 3, 3);
    Settle();
    const int32_t count = PartialRepaintCount;
    const int64_t area = PartialRepaintArea;
    a->Invalidate();
    Window->RenderWindowSurface();
    Window->Invalidate();
    Window->RenderWindowSurface();
    if (Mode() == 0) {
        EXPECT_EQ(PartialRepaintCount, count);
        EXPECT_EQ(PartialRepaintArea, area);
    } else {
        EXPECT_EQ(PartialRepaintCount, count + 1);
        EXPECT_EQ(PartialRepaintArea, area + 9);
    }
    EXPECT_FALSE(Window->PartialPaint);
}

// Collects the diagnostic text written while a TWrittenDiagnostics is alive.
std::string Written;

// Sends the diagnostic lines to Written, emptied first, while it lives.
struct TWrittenDiagnostics {
    // The default member initializer runs before the constructor body, so this holds the output in
    // use before the replacement.
    TDiagnosticOutputProc Previous = DiagnosticOutputProc();
    TWrittenDiagnostics() {
        Written.clear();
        DiagnosticOutputProc() = [](const std::string& text) { Written += text; };
    }
    ~TWrittenDiagnostics() { DiagnosticOutputProc() = Previous; }
};

// The window's sink paints red once, then green: a partial repaint then
// leaves red outside its region, which a full repaint would not.
TEST_F(OffscreenWindow, TheCheckRepairsAPartialRepaintThatDiffersFromAFullOne) {
    // 183 is the 192 pixels of the window less the 9 of the repainted region (1, 1, 4, 4), all
    // still red after the partial pass. Mode 1 leaves them red, the check in mode 2 reports them
    // and repaints fully, and mode 0 paints everything green in the first place.
    const TWrittenDiagnostics written;
    const TRef<TOffscreenControl> a = Place("", -1, 1, 1, 3, 3);
    TRecordingEvents& sink = WindowSink(kRed);
    // Every paint after the first, which Settle performs, uses green.
    sink.Actions["Paint"] = [&sink] { sink.PaintColour = kGreen; };
    Settle();
    a->Invalidate();
    Window->RenderWindowSurface();
    EXPECT_EQ(ColorAt(2, 2), kGreen);
    EXPECT_EQ(ColorAt(0, 0), Mode() == 1 ? kRed : kGreen);
    EXPECT_EQ(Written, Mode() == 2 ? "DIRTY-MISMATCH: 183 pixels diferentes (regiao 1,1,4,4)\n" : "");
}

// A asks for its own repaint the first time it paints; B has just changed
// colour. Both invalidated, one repaint covers (10, 10)-(100, 40), which
// takes in B whatever A asks for meanwhile.
TEST_F(OffscreenWindow, ARepaintPaintsEveryControlOfItsRegionWhenAHandlerAsksForMore) {
    // A spans (10, 10)-(30, 30) and B (70, 10)-(100, 40), so their union is (10, 10, 100, 40).
    Window = NewWindow(120, 60);
    const TWrittenDiagnostics written;
    const TRef<TOffscreenControl> a = Place("A", kRed, 10, 10, 20, 20);
    const TRef<TOffscreenControl> b = Place("B", kGreen, 70, 10, 30, 30);
    Settle();
    bool asked = false;
    Sink(*a).Actions["Paint"] = [&] {
        // std::exchange returns the old flag, so A invalidates itself only on its first paint.
        if (!std::exchange(asked, true)) a->Invalidate();
    };
    Sink(*b).PaintColour = kBlue;
    a->Invalidate();
    b->Invalidate();
    // Renders until nothing is pending, capped at ten passes so a repaint that keeps asking cannot
    // loop forever.
    for (int pass = 0; pass < 10 && Window->RepaintPending; ++pass) Window->RenderWindowSurface();
    EXPECT_FALSE(Window->RepaintPending);
    EXPECT_EQ(ColorAt(85, 25), kBlue);
    EXPECT_EQ(Written.find("DIRTY-MISMATCH"), std::string::npos) << Written;
    const TBytes settled = SurfaceBytes(*Window->Surface);
    Window->Invalidate();
    Window->RenderWindowSurface();
    // A full repaint must reproduce exactly the bytes the partial passes produced.
    EXPECT_TRUE(SurfaceBytes(*Window->Surface) == settled);
}

// The same request made while the window's sink paints red once, then
// green: the check names the region it compared after, not the request.
TEST_F(OffscreenWindow, TheCheckNamesTheRegionPaintedNotARequestMadeMeanwhile) {
    const TWrittenDiagnostics written;
    // A's union with b is (1, 1, 13, 9), 12 by 8 pixels, which leaves 192 - 96 = 96 pixels of the
    // window outside it.
    const TRef<TOffscreenControl> a = Place("A", -1, 1, 1, 3, 3);
    const TRef<TOffscreenControl> b = Place("", -1, 10, 6, 3, 3);
    TRecordingEvents& sink = WindowSink(kRed);
    sink.Actions["Paint"] = [&sink] { sink.PaintColour = kGreen; };
    Settle();
    // A asks for its own repaint each time it paints, but the message must still name the union,
    // not A's (1, 1, 4, 4).
    Sink(*a).Actions["Paint"] = [&a] { a->Invalidate(); };
    a->Invalidate();
    b->Invalidate();
    Window->RenderWindowSurface();
    EXPECT_EQ(Written, Mode() == 2 ? "DIRTY-MISMATCH: 96 pixels diferentes (regiao 1,1,13,9)\n" : "");
}

TEST_F(OffscreenWindow, RemovingANonPopupSchedulesNothing) {
    const TRef<TOffscreenControl> a = Place("", -1, 1, 1, 3, 3);
    Settle();
    // A control that is not a popup is not touched by RemovePopupChild and stays a top-level
    // control.
    Window->RemovePopupChild(a.Get());
    EXPECT_FALSE(Window->RepaintPending);
    EXPECT_EQ(Window->TopLevelControls.size(), 1u);
}

TEST_F(OffscreenWindow, KeepsAPopupAddedAgainAsATopLevelControlListed) {
    const TRef<TOffscreenControl> p = NewControl("", -1, 0, 0, 3, 3);
    Window->AddPopupChild(p.Get(), 1, 1);
    // Adding the popup as an ordinary child too lists it once in each list.
    Window->AddChild(p.Get(), 2, 2);
    EXPECT_EQ(Window->Popups.size(), 1u);
    EXPECT_EQ(Window->TopLevelControls.size(), 1u);
    // Removing it as a popup leaves its link to the window, so MovePopupChild still moves it to
    // (5, 6).
    Window->RemovePopupChild(p.Get());
    EXPECT_TRUE(Window->Popups.empty());
    EXPECT_EQ(p->Window.Get(), Window.Get());
    Window->MovePopupChild(p.Get(), 5, 6);
    EXPECT_EQ(std::make_pair(p->Left, p->Top), std::make_pair(5, 6));
}

} // namespace
} // namespace Zyl::Testing
