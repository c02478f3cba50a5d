/*
 * Hosts one page's JavaScript in a Duktape heap of its own. Setup runs a bootstrap script that
 * builds the window, document, location, timers and page objects over a table of native calls;
 * those natives find their TPageScript through the heap stash and forward to its IPageHost. Native
 * code goes the other way through the helper object the bootstrap returns, to fire timers and to
 * call or release functions kept for it. Close drops the host at once, but the heap goes only when
 * no script call is left on the stack, which depth_ counts.
 */
#include "engine/iecontrol/PageScript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <duktape.h>
#include <exception>

#include "platform/Error.h"
#include "platform/Timers.h"
#include "shared/LogWriter.h"

namespace iecontrol {
namespace {

// The page's window is wired in script over a few native calls; the object it answers holds the
// helpers that native code calls back (timers, kept functions).
const char kBootstrap[] = R"JS((function (g, h) {
  var timers = {}, kept = {}, keptNext = 1;
  function enc(list) {
    var vals = [], kinds = [];
    for (var i = 0; i < list.length; i++) {
      var v = list[i];
      if (typeof v === 'function') {
        var id = keptNext++; kept[id] = v;
        vals.push([id, typeof v.name === 'string' ? v.name : '']); kinds.push('f');
      }
      else if (v !== null && typeof v === 'object') {
        var t; try { t = JSON.stringify(v); } catch (e) { t = 'null'; }
        vals.push(t === undefined ? 'null' : t); kinds.push('o');
      } else { vals.push(v); kinds.push(''); }
    }
    return [vals, kinds];
  }
  function dec(vals, kinds) {
    var out = [];
    for (var i = 0; i < vals.length; i++) out.push(kinds[i] === 'o' ? JSON.parse(vals[i]) : vals[i]);
    return out;
  }
  g.window = g; g.self = g;
  var doc = {};
  Object.defineProperty(doc, 'title', {get: function () { return h.getTitle(); },
    set: function (v) { h.setTitle(String(v)); }, enumerable: true});
  var loc = {};
  Object.defineProperty(loc, 'href', {get: function () { return h.getUrl(); },
    set: function (v) { h.navigate(String(v)); }, enumerable: true});
  loc.toString = function () { return h.getUrl(); };
  Object.defineProperty(g, 'document', {value: doc, enumerable: true});
  Object.defineProperty(g, 'location', {get: function () { return loc; },
    set: function (v) { h.navigate(String(v)); }, enumerable: true});
  Object.defineProperty(g, 'status', {get: function () { return h.getStatus(); },
    set: function (v) { h.setStatus(String(v)); }, enumerable: true});
  g.close = function () { h.close(); };
  g.open = function (url, name) {
    h.open(url === undefined ? '' : String(url), name === undefined ? '' : String(name));
    return null;
  };
  g.alert = function (m) { h.alert(m === undefined ? '' : String(m)); };
  g.console = {log: function () {
    var a = [];
    for (var i = 0; i < arguments.length; i++) a.push(String(arguments[i]));
    h.log(a.join(' '));
  }};
  function timer(repeat, args) {
    var ms = Number(args[1]) || 0;
    var id = h.setTimer(ms < 0 ? 0 : ms, repeat);
    timers[id] = {f: args[0], args: Array.prototype.slice.call(args, 2)};
    return id;
  }
  g.setTimeout = function () { return timer(false, arguments); };
  g.setInterval = function () { return timer(true, arguments); };
  g.clearTimeout = g.clearInterval = function (id) {
    if (timers[id]) { delete timers[id]; h.clearTimer(Number(id)); }
  };
  function pageObject(name) {
    return new Proxy({}, {
      get: function (t, k) {
        if (typeof k !== 'string' || !h.extHas(name, k)) return undefined;
        return function () {
          var e = enc(arguments);
          var r = h.extCall(name, k, e[0], e[1]);
          return r[1] ? JSON.parse(r[0]) : r[0];
        };
      },
      has: function (t, k) { return typeof k === 'string' && h.extHas(name, k); }
    });
  }
  g.external = pageObject('external');
  var offered = h.objects();
  for (var i = 0; i < offered.length; i++)
    if (offered[i] !== 'external') Object.defineProperty(g, offered[i], {value: pageObject(offered[i]), enumerable: true});
  return {
    fire: function (id, repeat) {
      var t = timers[id];
      if (!t) return;
      if (!repeat) delete timers[id];
      if (typeof t.f === 'function') t.f.apply(g, t.args); else (0, eval)(String(t.f));
    },
    callKept: function (id, vals, kinds) {
      var f = kept[id];
      return typeof f === 'function' ? f.apply(g, dec(vals, kinds)) : undefined;
    },
    release: function (id) { delete kept[id]; }
  };
}))JS";

const char kSelfKey[] = DUK_HIDDEN_SYMBOL("iepage");
const char kHelpersKey[] = DUK_HIDDEN_SYMBOL("iehelpers");

// Duktape does not allow its fatal handler to return, so this logs the message and aborts the
// process.
void Fatal(void*, const char* msg) {
    WriteLogLine(std::string("脚本引擎致命错误：") + (msg ? msg : ""));
    std::abort();
}

// Reads back the pointer Setup put in the heap stash and leaves the value stack as it was.
TPageScript* Self(duk_context* ctx) {
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, kSelfKey);
    auto* self = static_cast<TPageScript*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return self;
}

// A value that is not a string gives an empty string.
std::string Arg(duk_context* ctx, duk_idx_t i) {
    const char* s = duk_get_string(ctx, i);
    return s ? s : "";
}

// Runs a native call's body; C++ exceptions become script errors once every C++ object of the
// body is gone (Duktape leaves by longjmp).
template <class F>
duk_ret_t Guard(duk_context* ctx, F body) {
    // A plain array, since duk_error jumps out without running destructors; longer texts are cut
    // to 511 bytes.
    char message[512];
    message[0] = '\0';
    try {
        TPageScript* self = Self(ctx);
        if (!self || !self->Host()) return 0;  // the page is gone: nothing answers any more
        return body(ctx, *self);
    } catch (const std::exception& e) {
        std::snprintf(message, sizeof message, "%s", e.what());
    } catch (...) {
        std::snprintf(message, sizeof message, "%s", "native error");
    }
    return duk_error(ctx, DUK_ERR_ERROR, "%s", message);
}

void PushString(duk_context* ctx, const std::string& s) { duk_push_lstring(ctx, s.data(), s.size()); }

// An object travels as its JSON text and needs a flag beside it so that the script side parses it;
// a function cannot be passed this way and becomes undefined.
void PushValue(duk_context* ctx, const TScriptValue& v) {
    switch (v.kind) {
    case TScriptValue::Kind::Undefined:
    case TScriptValue::Kind::Function: duk_push_undefined(ctx); break;
    case TScriptValue::Kind::Null: duk_push_null(ctx); break;
    case TScriptValue::Kind::Boolean: duk_push_boolean(ctx, v.boolean); break;
    case TScriptValue::Kind::Number: duk_push_number(ctx, v.number); break;
    case TScriptValue::Kind::String:
    case TScriptValue::Kind::Object: PushString(ctx, v.text); break;
    }
}

// Pushes [values] and [kinds] for the bootstrap's dec().
void PushValueList(duk_context* ctx, const std::vector<TScriptValue>& list) {
    // For the number 5 and the object {"a":1} this leaves [5, '{"a":1}'] and ['', 'o'], kinds on
    // top; dec() parses only the entries marked 'o'.
    duk_idx_t vals = duk_push_array(ctx);
    for (size_t i = 0; i < list.size(); ++i) {
        PushValue(ctx, list[i]);
        duk_put_prop_index(ctx, vals, static_cast<duk_uarridx_t>(i));
    }
    duk_idx_t kinds = duk_push_array(ctx);
    for (size_t i = 0; i < list.size(); ++i) {
        duk_push_string(ctx, list[i].kind == TScriptValue::Kind::Object ? "o" : "");
        duk_put_prop_index(ctx, kinds, static_cast<duk_uarridx_t>(i));
    }
}

// Carries only null, booleans, numbers and strings; undefined, objects and functions give a
// default TScriptValue. Does not pop.
TScriptValue ReadValue(duk_context* ctx, duk_idx_t i) {
    switch (duk_get_type(ctx, i)) {
    case DUK_TYPE_NULL: { TScriptValue v; v.kind = TScriptValue::Kind::Null; return v; }
    case DUK_TYPE_BOOLEAN: return TScriptValue::Bool(duk_get_boolean(ctx, i) != 0);
    case DUK_TYPE_NUMBER: return TScriptValue::Num(duk_get_number(ctx, i));
    case DUK_TYPE_STRING: {
        duk_size_t n = 0;
        const char* s = duk_get_lstring(ctx, i, &n);
        return TScriptValue::Str(std::string(s, n));
    }
    default: return {};
    }
}

// The error on top of the stack as text ("Error: x (line 3)"); pops it.
std::string TakeErrorText(duk_context* ctx, const std::string& fileName) {
    // duk_safe_to_string does not throw even when the value's own toString does.
    std::string text = duk_safe_to_string(ctx, -1);
    if (duk_is_error(ctx, -1)) {
        duk_get_prop_string(ctx, -1, "lineNumber");
        if (duk_is_number(ctx, -1))
            text += " (" + fileName + ":" + std::to_string(static_cast<long long>(duk_get_number(ctx, -1))) + ")";
        duk_pop(ctx);
    }
    duk_pop(ctx);
    return text;
}

duk_ret_t NGetTitle(duk_context* ctx) {
    return Guard(ctx, [](duk_context* c, TPageScript& s) { PushString(c, s.Host()->PageTitle()); return 1; });
}
duk_ret_t NSetTitle(duk_context* ctx) {
    return Guard(ctx, [](duk_context* c, TPageScript& s) { s.Host()->SetPageTitle(Arg(c, 0)); return 0; });
}
duk_ret_t NGetUrl(duk_context* ctx) {
    return Guard(ctx, [](duk_context* c, TPageScript& s) { PushString(c, s.Host()->PageUrl()); return 1; });
}
duk_ret_t NNavigate(duk_context* ctx) {
    return Guard(ctx, [](duk_context* c, TPageScript& s) { s.Host()->PageNavigate(Arg(c, 0)); return 0; });
}
duk_ret_t NClose(duk_context* ctx) {
    return Guard(ctx, [](duk_context*, TPageScript& s) { s.Host()->PageClose(); return 0; });
}
duk_ret_t NGetStatus(duk_context* ctx) {
    return Guard(ctx, [](duk_context* c, TPageScript& s) { PushString(c, s.Host()->PageStatus()); return 1; });
}
duk_ret_t NSetStatus(duk_context* ctx) {
    return Guard(ctx, [](duk_context* c, TPageScript& s) { s.Host()->SetPageStatus(Arg(c, 0)); return 0; });
}
duk_ret_t NOpen(duk_context* ctx) {
    return Guard(ctx, [](duk_context* c, TPageScript& s) { s.Host()->PageOpen(Arg(c, 0), Arg(c, 1)); return 0; });
}
duk_ret_t NAlert(duk_context* ctx) {
    return Guard(ctx, [](duk_context* c, TPageScript& s) { s.Host()->PageAlert(Arg(c, 0)); return 0; });
}
duk_ret_t NLog(duk_context* ctx) {
    return Guard(ctx, [](duk_context* c, TPageScript&) { WriteLogLine("console.log: " + Arg(c, 0)); return 0; });
}
duk_ret_t NSetTimer(duk_context* ctx) {
    return Guard(ctx, [](duk_context* c, TPageScript& s) {
        double ms = duk_get_number(c, 0);
        // The bootstrap has already turned NaN and negative delays into 0; here 3e9 is capped to
        // 2147483647 and 12.9 becomes 12.
        unsigned interval = ms > 2147483647.0 ? 2147483647u : static_cast<unsigned>(ms);
        duk_push_number(c, static_cast<double>(s.StartTimer(interval, duk_get_boolean(c, 1) != 0)));
        return 1;
    });
}
duk_ret_t NClearTimer(duk_context* ctx) {
    return Guard(ctx, [](duk_context* c, TPageScript& s) {
        double id = duk_get_number(c, 0);
        if (id > 0) s.StopTimer(static_cast<std::uintptr_t>(id));
        return 0;
    });
}
duk_ret_t NExtHas(duk_context* ctx) {
    return Guard(ctx, [](duk_context* c, TPageScript& s) {
        // The binding is fetched anew for each lookup, so one set after the page loaded is used
        // too; without a binding no member exists.
        auto binding = s.Host()->PageExternal();
        duk_push_boolean(c, binding && binding->HasMember(Arg(c, 0), Arg(c, 1)));
        return 1;
    });
}
// The bootstrap asks once, during Setup, so the names of the page objects are fixed at load; a
// binding set later answers calls but adds no names.
duk_ret_t NObjects(duk_context* ctx) {
    return Guard(ctx, [](duk_context* c, TPageScript& s) {
        auto binding = s.Host()->PageExternal();
        const std::vector<std::string> names = binding ? binding->Objects(s.Host()->PageUrl()) : std::vector<std::string>();
        duk_idx_t list = duk_push_array(c);
        for (std::size_t i = 0; i < names.size(); ++i) {
            PushString(c, names[i]);
            duk_put_prop_index(c, list, static_cast<duk_uarridx_t>(i));
        }
        return 1;
    });
}
// Takes the object's name, the member, and the value and kind lists made by enc(). The answer is
// [value, flag], and the wrapper in pageObject parses the value as JSON when the flag is true.
duk_ret_t NExtCall(duk_context* ctx) {
    return Guard(ctx, [](duk_context* c, TPageScript& s) {
        auto binding = s.Host()->PageExternal();
        if (!binding) throw ECorvane("页面对象不可用");
        std::vector<TScriptValue> args;
        duk_size_t n = duk_get_length(c, 2);
        for (duk_size_t i = 0; i < n; ++i) {
            duk_get_prop_index(c, 2, static_cast<duk_uarridx_t>(i));
            duk_get_prop_index(c, 3, static_cast<duk_uarridx_t>(i));
            std::string kind = Arg(c, -1);
            if (kind == "f") {
                // [id, the function's name]
                duk_get_prop_index(c, -2, 0);
                // The value was at -2 and its kind at -1; the id just pushed moves the value to
                // -3. After this the id is at -2 and the name at -1.
                duk_get_prop_index(c, -3, 1);
                args.push_back(TScriptValue{TScriptValue::Kind::Function, false, 0, Arg(c, -1),
                                            s.MakeKept(static_cast<std::int64_t>(duk_get_number(c, -2)))});
                duk_pop_2(c);
            }
            else if (kind == "o")
                args.push_back(TScriptValue::Json(Arg(c, -2)));
            else
                args.push_back(ReadValue(c, -2));
            duk_pop_2(c);
        }
        TScriptValue r = binding->Call(Arg(c, 0), Arg(c, 1), args);
        duk_push_array(c);
        PushValue(c, r);
        duk_put_prop_index(c, -2, 0);
        duk_push_boolean(c, r.kind == TScriptValue::Kind::Object);
        duk_put_prop_index(c, -2, 1);
        return 1;
    });
}

// The number is how many arguments Duktape presents: missing ones are filled with undefined and
// extra ones dropped, so the natives can use fixed indices. The null row ends the list.
const duk_function_list_entry kNatives[] = {
    {"getTitle", NGetTitle, 0},   {"setTitle", NSetTitle, 1},   {"getUrl", NGetUrl, 0},
    {"navigate", NNavigate, 1},   {"close", NClose, 0},         {"getStatus", NGetStatus, 0},
    {"setStatus", NSetStatus, 1}, {"open", NOpen, 2},           {"alert", NAlert, 1},
    {"log", NLog, 1},             {"setTimer", NSetTimer, 2},   {"clearTimer", NClearTimer, 1},
    {"extHas", NExtHas, 2},       {"extCall", NExtCall, 4},     {"objects", NObjects, 0},
    {nullptr, nullptr, 0}};

// A page function held by native code. It refers to the page weakly, so holding it does not keep
// the page alive; once the page is gone, Call returns false.
class TKeptFunction : public TScriptFunction {
public:
    TKeptFunction(std::weak_ptr<TPageScript> page, std::int64_t id) : page_(std::move(page)), id_(id) {}
    // The bootstrap's kept table holds the function until this call, so the entry goes when the
    // last native holder lets go.
    ~TKeptFunction() override {
        if (auto p = page_.lock()) p->ReleaseKept(id_);
    }
    bool Call(const std::vector<TScriptValue>& args, TScriptValue* result) override {
        auto p = page_.lock();
        return p && p->CallKept(id_, args, result);
    }
    bool Alive() const override {
        auto p = page_.lock();
        return p && !p->Closed();
    }

private:
    std::weak_ptr<TPageScript> page_;
    std::int64_t id_;
};

}  // namespace

// A shared_ptr must own the page before weak_from_this can give a usable reference. If Setup
// throws, releasing that pointer runs the destructor, which frees a heap already made.
std::shared_ptr<TPageScript> TPageScript::Create(IPageHost& host) {
    std::shared_ptr<TPageScript> page(new TPageScript(host));
    page->Setup();
    return page;
}

TPageScript::TPageScript(IPageHost& host) : host_(&host) {}

TPageScript::~TPageScript() {
    for (auto id : timers_) platform::KillTimer(0, id);
    if (ctx_) duk_destroy_heap(ctx_);
}

void TPageScript::Setup() {
    ctx_ = duk_create_heap(nullptr, nullptr, nullptr, nullptr, Fatal);
    if (!ctx_) throw ECorvane("无法创建脚本引擎");
    duk_push_heap_stash(ctx_);
    // The bootstrap itself calls a native, objects(), so the pointer must be in the stash before
    // it runs.
    duk_push_pointer(ctx_, this);
    duk_put_prop_string(ctx_, -2, kSelfKey);
    duk_pop(ctx_);
    // The compile call takes this file name from the stack. Evaluating the source leaves the
    // function (g, h) there to be called next; sizeof minus one leaves out the closing NUL.
    duk_push_string(ctx_, "bootstrap");
    if (duk_pcompile_lstring_filename(ctx_, DUK_COMPILE_EVAL, kBootstrap, sizeof kBootstrap - 1) != 0 ||
        duk_pcall(ctx_, 0) != 0)
        throw ECorvane("脚本引擎初始化失败：" + TakeErrorText(ctx_, "bootstrap"));
    // The function's two arguments: g is the global object and h the object with the natives.
    duk_push_global_object(ctx_);
    duk_push_object(ctx_);
    duk_put_function_list(ctx_, -1, kNatives);
    if (duk_pcall(ctx_, 2) != 0) throw ECorvane("脚本引擎初始化失败：" + TakeErrorText(ctx_, "bootstrap"));
    duk_push_heap_stash(ctx_);
    // The stash must lie below the helpers for the property store to take them. Stored there, they
    // stay reachable for CallHelper and are not garbage collected.
    duk_swap_top(ctx_, -2);
    duk_put_prop_string(ctx_, -2, kHelpersKey);
    duk_pop(ctx_);
}

void TPageScript::Run(const std::string& code, const std::string& fileName) {
    if (!ctx_ || !host_) throw ECorvane("页面已关闭");
    // The code may close the page and drop the owner's pointer before this returns.
    auto keep = shared_from_this();
    // Counts nested entries. If Run (1) leads to CallKept (2) and the page closes there, Close
    // sees 2 and CallKept then 1, so the heap stays until Run is back at 0.
    ++depth_;
    std::string error;
    duk_push_lstring(ctx_, fileName.data(), fileName.size());
    // Flag 0 compiles as program code, so top-level var and function declarations become globals
    // that later scripts of the page see.
    if (duk_pcompile_lstring_filename(ctx_, 0, code.data(), code.size()) != 0 || duk_pcall(ctx_, 0) != 0)
        error = TakeErrorText(ctx_, fileName);
    else
        duk_pop(ctx_);
    --depth_;
    FreeHeapWhenIdle();
    // Thrown last: the text is a copy, so it outlives a heap freed just above.
    if (!error.empty()) throw ECorvane(error);
}

// On failure the Duktape error is already popped and its text is in error; on success the caller
// pops the result. The heap is not freed here, so callers must finish with the stack before
// FreeHeapWhenIdle.
bool TPageScript::CallHelper(const char* name, int nargs, std::string& error) {
    // Stack: nargs values. The helper goes beneath them.
    duk_push_heap_stash(ctx_);
    duk_get_prop_string(ctx_, -1, kHelpersKey);
    duk_get_prop_string(ctx_, -1, name);
    duk_remove(ctx_, -2);
    duk_remove(ctx_, -2);
    // The stash and helper object are gone by now; with two arguments, a b f becomes f a b, the
    // order duk_pcall expects.
    duk_insert(ctx_, -(nargs + 1));
    ++depth_;
    bool ok = duk_pcall(ctx_, nargs) == 0;
    --depth_;
    if (!ok) error = TakeErrorText(ctx_, name);
    return ok;  // on success the result is on top
}

// Frees only when no call is on the stack and the host is gone; under a running call Duktape would
// lose the stack it is working on. ctx_ then turns null, which the entry points check.
void TPageScript::FreeHeapWhenIdle() {
    if (depth_ == 0 && !host_ && ctx_) {
        duk_destroy_heap(ctx_);
        ctx_ = nullptr;
    }
}

void TPageScript::Close() {
    // From here Guard makes the natives answer undefined to code of the page that is still
    // running.
    host_ = nullptr;
    for (auto id : timers_) platform::KillTimer(0, id);
    timers_.clear();
    FreeHeapWhenIdle();
}

std::uintptr_t TPageScript::StartTimer(unsigned ms, bool repeat) {
    // A weak reference, so a pending timer does not keep the page alive.
    std::weak_ptr<TPageScript> weak = weak_from_this();
    std::uintptr_t id = platform::SetTimer(0, 0, ms, [weak, repeat](platform::HWND, std::uintptr_t timerId) {
        if (auto page = weak.lock()) page->FireTimer(timerId, repeat);
    });
    // Zero means failure; through Guard it becomes an error in the script.
    if (id == 0) throw ECorvane("无法创建定时器");
    timers_.insert(id);
    return id;
}

void TPageScript::StopTimer(std::uintptr_t id) {
    // Only ids in timers_ are killed; one that is unknown or already stopped is ignored.
    if (timers_.erase(id)) platform::KillTimer(0, id);
}

void TPageScript::FireTimer(std::uintptr_t id, bool repeat) {
    if (!host_ || !ctx_ || !timers_.count(id)) return;
    auto keep = shared_from_this();
    // Stopped before the callback runs, so if that runs a message loop, a one-shot timer cannot
    // fire again.
    if (!repeat) StopTimer(id);
    duk_push_number(ctx_, static_cast<double>(id));
    duk_push_boolean(ctx_, repeat);
    std::string error;
    if (CallHelper("fire", 2, error))
        duk_pop(ctx_);
    else if (host_)
        host_->PageScriptError(error);
    FreeHeapWhenIdle();
}

std::shared_ptr<TScriptFunction> TPageScript::MakeKept(std::int64_t id) {
    return std::make_shared<TKeptFunction>(weak_from_this(), id);
}

// Returns false for a closed page or when the function throws; the error then goes to the host if
// it is still there. An id already released counts as success with undefined.
bool TPageScript::CallKept(std::int64_t id, const std::vector<TScriptValue>& args, TScriptValue* result) {
    if (!host_ || !ctx_) return false;
    auto keep = shared_from_this();
    duk_push_number(ctx_, static_cast<double>(id));
    PushValueList(ctx_, args);
    std::string error;
    bool ok = CallHelper("callKept", 3, error);
    if (ok) {
        // The result must be read before the pop and before the heap can go.
        if (result) *result = ReadValue(ctx_, -1);
        duk_pop(ctx_);
    } else if (host_) {
        host_->PageScriptError(error);
    }
    FreeHeapWhenIdle();
    return ok;
}

// Can run as a native call such as NExtCall ends, when its argument list dies after the result was
// pushed, so the stack must end as it began. After Close the entry is left to go with the heap.
void TPageScript::ReleaseKept(std::int64_t id) {
    if (!host_ || !ctx_) return;
    duk_push_number(ctx_, static_cast<double>(id));
    std::string error;
    if (CallHelper("release", 1, error)) duk_pop(ctx_);
}

}  // namespace iecontrol
