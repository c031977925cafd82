/*
 * Implements the offscreen window: adopting and releasing top-level controls and popups, a Dispose
 * that breaks the counted reference cycles, setters that only store values, and the repaint
 * pipeline. Repaint requests set RepaintPending and either FullRepaint or a dirty rectangle that
 * grows as a union of parts in the partial modes chosen by ZYL_DIRTY. RenderWindowSurface consumes
 * these requests. It clips a canvas to the region and paints the window's Paint sink, then each
 * control tree. In mode 2 it checks the result with VerifyPartialRepaint. Handlers may change the
 * lists being walked, so walks go over copies and the window holds a counted reference to itself.
 */
#include "Zyl.Platform.Offscreen.h"

#include "Zyl.Platform.CanvasBackend.h"
#include "Zyl.Platform.Offscreen.Diagnostics.h"

#include <algorithm>

namespace Zyl {

using System::TRef;

namespace {

// Filled over the whole window when it has no Paint sink.
constexpr int32_t kWindowBackground = 0xF0F0F0;

// The controls as they stand now: a handler called while walking them may
// change the list it came from.
std::vector<TRef<TOffscreenControl>> Snapshot(const std::vector<TRef<TOffscreenControl>>& list) {
    // The copy holds counted references, so each control stays alive for the rest of the walk even
    // if a handler removes it from the list.
    return list;
}

} // namespace

int32_t DirtyModeFromText(const std::u16string& text) {
    // Exact matches only: "CHECK" or " 1" gives 0.
    if (text == u"1") return 1;
    if (text == u"check") return 2;
    return 0;
}

int32_t DirtyRepaintMode() {
    // The static is initialised once, so later changes to the environment variable have no effect.
    static const int32_t mode = DirtyModeFromText(ReadEnvVar(u"ZYL_DIRTY"));
    return mode;
}

// The surface is made at once at the default 320 by 240, and a full repaint is queued.
TOffscreenWindow::TOffscreenWindow(TOffscreenApp* app) : App(app) { RecreateSurface(); }

TOffscreenWindow::~TOffscreenWindow() { Dispose(); }

void TOffscreenWindow::Dispose() {
    // The flag is set before any control is released, so a Dispose reached again from inside the
    // release returns at once.
    if (disposed_) return;
    disposed_ = true;
    // Keeps the window alive while the released controls drop their references to it.
    const TRef<TOffscreenWindow> self(this);
    for (const TRef<TOffscreenControl>& control : Snapshot(TopLevelControls)) ReleaseControl(*control);
    // Popups are detached as well: left listed, each would keep this window
    // alive through its window reference while the window keeps it.
    for (const TRef<TOffscreenControl>& popup : Snapshot(Popups)) ReleaseControl(*popup);
    // The lists are cleared only after every entry was released through the copies.
    TopLevelControls.clear();
    Popups.clear();
    FocusedControl = nullptr;
    CapturedControl = nullptr;
    HoveredControl = nullptr;
    PressedControl = nullptr;
    Owner = nullptr;
    Surface = nullptr;
    RepaintPending = false;
    FullRepaint = false;
}

void TOffscreenWindow::ReleaseControl(TOffscreenControl& control) {
    // The window reference goes first, so the control itself is not
    // forgotten; its descendants are, as they leave.
    control.Window = nullptr;
    // Recurses through the subtree, and each control leaves this window's focus, capture, hover
    // and popups.
    TOffscreenControl::AttachToWindow(control, nullptr);
}

void TOffscreenWindow::SetTitle(const std::u16string& text) { Title = text; }

void TOffscreenWindow::SetSize(int32_t width, int32_t height) {
    // An unchanged size recreates no surface and sends no Resized event.
    if (width == Width && height == Height) return;
    Width = width;
    Height = height;
    RecreateSurface();
    // The self reference and the local copy of Events keep both the window and the sink alive
    // while the handler runs.
    const TRef<TOffscreenWindow> self(this);
    if (const TRef<TPlatformEvents> sink = Events) sink->Resized(Width, Height);
}

void TOffscreenWindow::Show() {
    Visible = true;
    // Show queues a full repaint, while Hide leaves any pending request in place.
    RequestFullRepaint();
}

void TOffscreenWindow::Hide() { Visible = false; }

void TOffscreenWindow::Invalidate() { RequestFullRepaint(); }

void TOffscreenWindow::RequestFullRepaint() {
    RepaintPending = true;
    FullRepaint = true;
}

void TOffscreenWindow::RequestRepaint(const TWindowRect& part) {
    // In mode 0, for an empty part, or while a full repaint is pending, the dirty fields stay
    // untouched and only RepaintPending is set.
    if (DirtyRepaintMode() != 0 && !part.Empty() && !FullRepaint) {
        if (RepaintPending) {
            // Grows the pending region into the union: (0,0,10,10) joined with (5,5,20,8) gives
            // (0,0,20,10).
            DirtyLeft = std::min(DirtyLeft, part.Left);
            DirtyTop = std::min(DirtyTop, part.Top);
            DirtyRight = std::max(DirtyRight, part.Right);
            DirtyBottom = std::max(DirtyBottom, part.Bottom);
        } else {
            // The first part after a pass replaces whatever region the last pass left.
            DirtyLeft = part.Left;
            DirtyTop = part.Top;
            DirtyRight = part.Right;
            DirtyBottom = part.Bottom;
        }
    }
    RepaintPending = true;
}

bool TOffscreenWindow::CanAdopt(TOffscreenControl* control) const {
    // Also refuses null, which is what the dynamic_cast gives for a control of another backend.
    return control && !disposed_ && !control->Disposed();
}

void TOffscreenWindow::Adopt(std::vector<TRef<TOffscreenControl>>& list,
                                     TOffscreenControl* control, int32_t x, int32_t y) {
    // Leaving its old container may drop the last other reference to the control.
    const TRef<TOffscreenControl> keep(control);
    TOffscreenControl::DetachFromContainer(*control);
    control->Parent = nullptr;
    control->Left = x;
    control->Top = y;
    // Attaching after the detach moves the whole subtree into this window, and any window it left
    // forgets it.
    TOffscreenControl::AttachToWindow(*control, this);
    list.push_back(keep);
    RequestFullRepaint();
}

void TOffscreenWindow::AddChild(TPlatformControl* control, int32_t x, int32_t y) {
    auto* c = dynamic_cast<TOffscreenControl*>(control);
    // A control that cannot be adopted is ignored without any sign to the caller.
    if (CanAdopt(c)) Adopt(TopLevelControls, c, x, y);
}

void TOffscreenWindow::SetMainMenu(TPlatformMenu*) {}

void TOffscreenWindow::AddPopupChild(TPlatformControl* control, int32_t x, int32_t y) {
    auto* c = dynamic_cast<TOffscreenControl*>(control);
    if (CanAdopt(c)) Adopt(Popups, c, x, y);
}

void TOffscreenWindow::RemovePopupChild(TPlatformControl* control) {
    // A repaint is queued only if the control really was a popup here.
    if (RemoveControl(Popups, dynamic_cast<TOffscreenControl*>(control))) RequestFullRepaint();
}

void TOffscreenWindow::MovePopupChild(TPlatformControl* control, int32_t x, int32_t y) {
    // The move applies to any offscreen control, listed here or not, and a full repaint is queued
    // even when the cast fails.
    if (auto* c = dynamic_cast<TOffscreenControl*>(control)) {
        c->Left = x;
        c->Top = y;
    }
    RequestFullRepaint();
}

int32_t TOffscreenWindow::GetWidth() { return Width; }
int32_t TOffscreenWindow::GetHeight() { return Height; }

void TOffscreenWindow::SetPosition(int32_t x, int32_t y) {
    Left = x;
    Top = y;
}

void TOffscreenWindow::GetPosition(int32_t& x, int32_t& y) {
    x = Left;
    y = Top;
}

void TOffscreenWindow::SetBorderStyle(int32_t style) { BorderStyle = style; }

void TOffscreenWindow::SetWindowState(int32_t state) {
    // The state is stored before the comparison, and WindowStateChanged fires only on a real
    // change.
    const int32_t previous = WindowState;
    WindowState = state;
    if (state == previous) return;
    const TRef<TOffscreenWindow> self(this);
    if (const TRef<TPlatformEvents> sink = Events) sink->WindowStateChanged(state);
}

int32_t TOffscreenWindow::GetWindowState() { return WindowState; }
void TOffscreenWindow::SetStayOnTop(bool flag) { StayOnTop = flag; }
// Only whether an icon was given is kept.
void TOffscreenWindow::SetIcon(TPlatformSurface* icon) { HasIcon = icon != nullptr; }

void TOffscreenWindow::SetFrameTheme(bool dark, int32_t captionColor, int32_t textColor,
                                     int32_t borderColor) {
    FrameDark = dark;
    FrameCaptionColor = captionColor;
    FrameTextColor = textColor;
    FrameBorderColor = borderColor;
}

void TOffscreenWindow::SetOwner(TPlatformWindow* window) { Owner = window; }

void TOffscreenWindow::SetSizeConstraints(int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                                          int32_t maxHeight) {
    MinWidth = minWidth;
    MinHeight = minHeight;
    MaxWidth = maxWidth;
    MaxHeight = maxHeight;
}

void TOffscreenWindow::SetNoActivate(bool flag) { NoActivate = flag; }
void TOffscreenWindow::SetCursor(int32_t kind) { WindowCursor = kind; }

void TOffscreenWindow::RecreateSurface() {
    // The old surface is dropped first. A disposed window, or one with no platform services, keeps
    // no surface, and RenderWindowSurface then paints nothing.
    Surface = nullptr;
    TPlatformServices* services = CurrentPlatformServices();
    if (!disposed_ && services) Surface = services->CreateSurface(Width, Height, false);
    RequestFullRepaint();
}

void TOffscreenWindow::ForgetControl(TOffscreenControl* control) {
    RemovePopupChild(control);
    for (TRef<TOffscreenControl>* field : {&FocusedControl, &CapturedControl, &HoveredControl})
        if (field->Get() == control) *field = nullptr;
}

TWindowRect TOffscreenWindow::RenderWindowSurface() {
    // With nothing pending, nothing is painted and an empty region is returned.
    if (!RepaintPending) return {};
    // Held for the whole pass: a Paint handler may dispose the window.
    const TRef<TOffscreenWindow> self(this);
    const TRef<TPlatformSurface> surface = Surface;
    // Returning before the flags are cleared keeps the request pending until a surface exists.
    if (!surface) return {};
    const int32_t mode = DirtyRepaintMode();
    const bool partial = mode != 0 && !FullRepaint;
    // The flags are cleared before any painting, so requests made by handlers during this pass
    // wait for the next one.
    RepaintPending = false;
    FullRepaint = false;
    if (partial) {
        PartialPaint = true;
        CountPartialRepaint(DirtyLeft, DirtyTop, DirtyRight, DirtyBottom);
    } else {
        // A full pass paints the whole window, from (0, 0) to (Width, Height).
        DirtyLeft = 0;
        DirtyTop = 0;
        DirtyRight = Width;
        DirtyBottom = Height;
        PartialPaint = false;
    }
    // A Paint handler may ask for a repaint during the pass, which replaces
    // the dirty fields: the controls to paint are those that meet the region
    // taken now, and the request waits for the next pass.
    const TWindowRect painted{DirtyLeft, DirtyTop, DirtyRight, DirtyBottom};
    partialRegion_ = painted;
    // Without a canvas nothing is drawn, yet the request counts as served.
    if (const TRef<TPlatformCanvas> canvas = surface->CreateCanvas()) {
        canvas->Save();
        canvas->ClipRect(painted.Left, painted.Top, painted.Right, painted.Bottom);
        PaintWindowContent(*canvas);
        canvas->Restore();
    }
    PartialPaint = false;
    // The check runs only for a partial pass in mode 2, and only if no handler replaced the
    // surface, for instance by resizing the window.
    if (partial && mode == 2 && Surface == surface)
        VerifyPartialRepaint(surface.Get(), Width, Height, painted.Left, painted.Top, painted.Right,
                             painted.Bottom, [this](TPlatformCanvas* canvas) { PaintWindowContent(*canvas); });
    return painted;
}

void TOffscreenWindow::PaintWindowContent(TPlatformCanvas& canvas) {
    const TRef<TOffscreenWindow> self(this);
    if (const TRef<TPlatformEvents> sink = Events)
        sink->Paint(&canvas);
    else
        canvas.FillRect(0, 0, Width, Height, kWindowBackground);
    for (const TRef<TOffscreenControl>& control : Snapshot(TopLevelControls))
        PaintControlTree(*control, canvas, control->Left, control->Top);
    // Popups are painted after the top-level controls, so they land on top of them.
    for (const TRef<TOffscreenControl>& popup : Snapshot(Popups))
        PaintControlTree(*popup, canvas, popup->Left, popup->Top);
}

void TOffscreenWindow::PaintControlTree(TOffscreenControl& control, TPlatformCanvas& canvas,
                                        int32_t x, int32_t y) {
    // A Paint handler earlier in this pass may have taken it out of the window.
    if (!control.Visible || control.Window.Get() != this) return;
    const TRef<TOffscreenControl> keep(&control);
    // 64-bit sums keep x + Width from overflowing near the int32 limits.
    const int64_t right = int64_t{x} + control.Width;
    const int64_t bottom = int64_t{y} + control.Height;
    // Controls wholly outside the region are skipped with their subtrees: for a region
    // (0,0,100,50), a control at y = 50 is skipped because y >= Bottom.
    if (PartialPaint && (x >= partialRegion_.Right || y >= partialRegion_.Bottom ||
                         partialRegion_.Left >= right || partialRegion_.Top >= bottom))
        return;
    canvas.Save();
    // The origin shift lets the control's Paint sink draw in its own coordinates, and the clip
    // keeps that drawing, and its children's, inside its bounds.
    canvas.SetOrigin(x, y);
    canvas.ClipRect(0, 0, control.Width, control.Height);
    if (const TRef<TPlatformEvents> sink = control.Events) sink->Paint(&canvas);
    for (const TRef<TOffscreenControl>& child : Snapshot(control.Children))
        PaintControlTree(*child, canvas, ClampToInt32(int64_t{x} + child->Left),
                         ClampToInt32(int64_t{y} + child->Top));
    // Restores the canvas state so that siblings start from their parent's origin and clip.
    canvas.Restore();
}

} // namespace Zyl
