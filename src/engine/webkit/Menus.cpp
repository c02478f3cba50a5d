/*
 * Lets the browser's client inspect and replace the context menu WebKit is about to show. The
 * click's position, link and page go into a parameter object and the native entries are copied
 * into a model. The client edits that model, and a changed one is turned back into native entries
 * whose activation calls the client again. The model is only a copy, so its changed_ flag decides
 * whether the native menu is touched.
 */
#include "engine/webkit/Menus.h"

#include <vector>
#include "engine/webkit/Browser.h"

namespace engine::wk {
namespace {

struct TItem {
    int id;
    std::string label;
};

class TMenuModel : public CefRefCounted<ICefMenuModel> {
public:
    bool Clear() override { items_.clear(); changed_ = true; return true; }
    int GetCount() const override { return static_cast<int>(items_.size()); }
    bool AddSeparator() override { items_.push_back({-1, ""}); changed_ = true; return true; }
    bool AddItem(int id, const std::string& label) override { items_.push_back({id, label}); changed_ = true; return true; }
    // An index out of range gives -1, the same value a separator has.
    int GetCommandIdAt(int i) const override { return i >= 0 && i < GetCount() ? items_[i].id : -1; }
    std::string GetLabelAt(int i) const override { return i >= 0 && i < GetCount() ? items_[i].label : ""; }
    std::vector<TItem> items_;
    bool changed_ = false;  // still the engine's own menu while false
};

class TMenuParams : public CefRefCounted<ICefContextMenuParams> {
public:
    int GetXCoord() const override { return x_; }
    int GetYCoord() const override { return y_; }
    std::string GetLinkUrl() const override { return link_; }
    std::string GetPageUrl() const override { return page_; }
    int x_ = 0, y_ = 0;
    std::string link_, page_;
};

// Owned by the activate handler: its references keep the browser and the click's parameters alive
// after RunContextMenu has returned, until GLib drops the closure and deletes it.
struct TCommand {
    CefRefPtr<TWkBrowser> browser;
    CefRefPtr<ICefContextMenuParams> params;
    int id;
};

}  // namespace

bool RunContextMenu(CefRefPtr<TWkBrowser> browser, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit) {
    CefRefPtr<TMenuParams> params(new TMenuParams);
    gdouble x = 0, y = 0;
    if (event && gdk_event_get_coords(event, &x, &y)) { params->x_ = static_cast<int>(x); params->y_ = static_cast<int>(y); }
    if (hit && webkit_hit_test_result_context_is_link(hit)) params->link_ = webkit_hit_test_result_get_link_uri(hit);
    params->page_ = browser->GetMainFrame()->GetUrl();

    CefRefPtr<TMenuModel> model(new TMenuModel);
    // The engine's own entries are offered as they are; a client that clears the model replaces them.
    GList* items = webkit_context_menu_get_items(menu);
    for (GList* l = items; l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        // Pushed straight into items_, since AddSeparator and AddItem would set changed_ and make
        // an untouched menu look edited.
        if (webkit_context_menu_item_is_separator(item)) model->items_.push_back({-1, ""});
        else model->items_.push_back({static_cast<int>(webkit_context_menu_item_get_stock_action(item)), ""});
    }
    browser->Client()->OnBeforeContextMenu(CefRefPtr<ICefBrowser>(browser.get()), browser->GetMainFrame(), params, model);
    // Nothing edited: the native entries keep their own labels and actions, which the model does
    // not hold.
    if (!model->changed_) return true;
    webkit_context_menu_remove_all(menu);
    if (model->items_.empty()) return false;
    for (const auto& it : model->items_) {
        if (it.id == -1) {
            webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
            continue;
        }
        const std::string actionName = "cv-cmd-" + std::to_string(it.id);
        GSimpleAction* action = g_simple_action_new(actionName.c_str(), nullptr);
        auto* cmd = new TCommand{browser, CefRefPtr<ICefContextMenuParams>(params.get()), it.id};
        g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer p) {
            auto* c = static_cast<TCommand*>(p);
            // An exception must not unwind through GLib's C frames, so it ends here.
            try {
                c->browser->Client()->OnContextMenuCommand(CefRefPtr<ICefBrowser>(c->browser.get()),
                                                           c->browser->GetMainFrame(), c->params, c->id);
            } catch (...) {}
        }), cmd, [](gpointer p, GClosure*) { delete static_cast<TCommand*>(p); }, GConnectFlags(0));
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action), it.label.c_str(), nullptr));
        // The menu item holds its own reference to the action, so the one from g_simple_action_new
        // is dropped.
        g_object_unref(action);
    }
    return true;
}

}  // namespace engine::wk
