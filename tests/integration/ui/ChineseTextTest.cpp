// The system's own texts are Chinese: captions must come out as glyphs, not as the boxes drawn
// for characters no installed font has.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/StdControls.h"
#include "unit/windows/WindowTestSupport.h"

using namespace ui;
using windows_test::PumpUntil;

namespace {

void CollectLabels(GtkWidget* w, std::vector<GtkLabel*>& out) {
    if (GTK_IS_LABEL(w)) out.push_back(GTK_LABEL(w));
    if (GTK_IS_CONTAINER(w)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* c = children; c; c = c->next) CollectLabels(GTK_WIDGET(c->data), out);
        g_list_free(children);
    }
}

GtkLabel* LabelShowing(const std::string& text) {
    std::vector<GtkLabel*> labels;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next) CollectLabels(GTK_WIDGET(t->data), labels);
    g_list_free(tops);
    for (GtkLabel* l : labels)
        if (text == gtk_label_get_text(l)) return l;
    return nullptr;
}

// Pixels of the rectangle that are clearly darker than the white form: the text's ink.
int InkIn(const TBitmap32& shot, int left, int top, int width, int height) {
    int ink = 0;
    for (int y = top; y < top + height && y < shot.Height(); ++y)
        for (int x = left; x < left + width && x < shot.Width(); ++x) {
            const std::uint32_t p = shot.Pixel(x, y);
            if (((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128) ++ink;
        }
    return ink;
}

}  // namespace

TEST(ChineseText, CaptionsAreDrawnWithGlyphs) {
    ASSERT_TRUE(InitPresenter()) << "needs a display";
    auto* f = Application().CreateForm<TForm>();
    f->SetBorderStyle(TFormBorderStyle::bsNone);
    f->SetColor(0xFFFFFF);
    f->SetBounds(60, 60, 360, 110);
    auto* caption = new TLabel(f);
    caption->SetParent(f);
    caption->SetFontColor(0x000000);
    caption->SetBounds(10, 10, 320, 40);
    caption->SetCaption("来自网页的消息");
    auto* ok = new TSpeedButton(f);
    ok->SetParent(f);
    ok->SetBounds(10, 60, 120, 36);
    ok->SetCaption("确定");
    f->Show();

    TBitmap32 shot;
    ASSERT_TRUE(PumpUntil([&] { return f->PaintTo(shot), InkIn(shot, 10, 10, 320, 40) > 0; }, 5000))
        << "the caption is not on screen";

    for (const char* text : {"来自网页的消息", "确定"}) {
        SCOPED_TRACE(text);
        GtkLabel* label = LabelShowing(text);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(pango_layout_get_unknown_glyphs_count(gtk_label_get_layout(label)), 0)
            << "no installed font has these characters";
    }
    // Seven full-width glyphs leave far more ink than a stroke or two.
    EXPECT_GT(InkIn(shot, 10, 10, 320, 40), 150);
    ResetApplicationForTests();
}
