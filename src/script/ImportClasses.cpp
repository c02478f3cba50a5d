// Classes: TStrings/TStringList, TList, TStream/TMemoryStream/TFileStream.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/CodePage.h"
#include "platform/FileNames.h"
#include "script/Imports.h"
#include "script/Runtime.h"
#include "script/ScriptFiles.h"

namespace script {

namespace {

const Value& D(const Value& v) { return v.k == VK::Ref ? *v.r : v; }
std::string S(const Value& v) { return ToStr(D(v)); }
std::int64_t I(const Value& v) { return ToInt(D(v)); }

// The data behind TStrings and TStringList. items and objects run in parallel: entry k of one
// belongs to entry k of the other, so whatever inserts, erases, swaps or reorders one must do the
// same to the other. While sorted is set, Add relies on items being in the order Compare defines.
struct StringListObj : NativeObj {
    std::vector<std::string> items;
    std::vector<Value> objects;
    bool sorted = false;
    bool caseSensitive = false;
    // Add looks at this only while the list is sorted; an unsorted list takes every string.
    int duplicates = 0;  // dupIgnore = 0, dupAccept = 1, dupError = 2
    char delimiter = ',';
    char quoteChar = '"';
    char nameValueSeparator = '=';
    bool strictDelimiter = false;
    // Empties the list but leaves it usable. Free marks the object as freed by itself, so Clear,
    // Assign and SetDelimited can call this as well.
    void Release() override {
        items.clear();
        objects.clear();
    }
    // The one ordering used for sorting, searching and name lookup. Without caseSensitive both
    // sides are upper-cased first, so "abc" equals "ABC"; with it the bytes decide, and "B" comes
    // before "a".
    int Compare(const std::string& a, const std::string& b) const {
        return caseSensitive ? a.compare(b) : platform::UpperAscii(a).compare(platform::UpperAscii(b));
    }
    // Searches from the front, in sorted lists too, so the first of several equal strings is
    // found; -1 when there is none.
    std::int64_t IndexOf(const std::string& s) const {
        for (std::size_t k = 0; k < items.size(); ++k)
            if (Compare(items[k], s) == 0) return static_cast<std::int64_t>(k);
        return -1;
    }
    // Has to run before any begin() + i or items[i], which check nothing themselves. allowEnd
    // admits the index just past the last item, as an insert needs. The size is made signed first:
    // for an empty list the limit is then -1 and every index fails, where an unsigned 0 - 1 would
    // wrap to a huge number.
    void CheckIndex(std::int64_t i, bool allowEnd = false) const {
        if (i < 0 || i > static_cast<std::int64_t>(items.size()) - (allowEnd ? 0 : 1))
            RaiseError("EStringListError", "List index out of bounds (" + std::to_string(i) + ")");
    }
    // The item a script's index names; fails as CheckIndex does.
    std::size_t At(const Value& index) const {
        std::int64_t i = I(index);
        CheckIndex(i);
        return static_cast<std::size_t>(i);
    }
    // Appends to an unsorted list; in a sorted one finds the place by binary search. Returns the
    // index where the string now stands. Adding "b" to a sorted "a", "c" gives position 1 and
    // moves "c" to 2.
    std::int64_t Add(const std::string& s, Value obj = Value::Nil()) {
        if (sorted) {
            auto pos = std::lower_bound(items.begin(), items.end(), s, [&](const std::string& a, const std::string& b) { return Compare(a, b) < 0; });
            std::size_t at = static_cast<std::size_t>(pos - items.begin());
            // lower_bound gives the first item not less than s, so if an equal one exists it is at
            // this position.
            if (at < items.size() && Compare(items[at], s) == 0) {
                // The index of the existing item is returned and obj is dropped; the existing item
                // keeps its own object.
                if (duplicates == 0) return static_cast<std::int64_t>(at);
                if (duplicates == 2) RaiseError("EStringListError", "String list does not allow duplicates");
            }
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), s);
            objects.insert(objects.begin() + static_cast<std::ptrdiff_t>(at), obj);
            return static_cast<std::int64_t>(at);
        }
        items.push_back(s);
        objects.push_back(obj);
        return static_cast<std::int64_t>(items.size()) - 1;
    }
    // Sorts a list of indexes rather than the strings, so that the objects can follow their
    // strings. For "b", "a" the order becomes 1, 0 and both vectors are rebuilt from it. Equal
    // strings keep their relative order.
    void Sort() {
        std::vector<std::size_t> order(items.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return Compare(items[a], items[b]) < 0; });
        std::vector<std::string> ni;
        std::vector<Value> no;
        for (auto k : order) { ni.push_back(items[k]); no.push_back(objects[k]); }
        items = std::move(ni);
        objects = std::move(no);
    }
    // Each item ends with a line break, the last one included; an empty list gives an empty text.
    std::string Text() const {
        std::string out;
        for (auto& s : items) out += s + "\r\n";
        return out;
    }
    // Splits at CR LF, a lone CR or a lone LF. A break at the very end adds no empty item, so what
    // Text produces reads back as the same lines: "a\r\nb\r\n" gives two items, while "a\n\nb"
    // gives three with an empty one between. Lines go through Add, so a sorted list orders them
    // and applies its duplicates setting.
    void SetText(const std::string& t) {
        items.clear();
        objects.clear();
        std::size_t p = 0;
        while (p < t.size()) {
            std::size_t e = t.find_first_of("\r\n", p);
            if (e == std::string::npos) { Add(t.substr(p)); break; }
            Add(t.substr(p, e - p));
            // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty
            // line.
            if (t[e] == '\r' && e + 1 < t.size() && t[e + 1] == '\n') ++e;
            p = e + 1;
        }
    }
    // The part before the first separator, or an empty string for an item without one. The caller
    // checks k.
    std::string Name(std::size_t k) const {
        auto eq = items[k].find(nameValueSeparator);
        return eq == std::string::npos ? "" : items[k].substr(0, eq);
    }
    // Items without a separator are passed over, so a result of 0 or more promises that the item
    // contains one; the Values getter depends on that.
    std::int64_t IndexOfName(const std::string& n) const {
        for (std::size_t k = 0; k < items.size(); ++k) {
            auto eq = items[k].find(nameValueSeparator);
            if (eq != std::string::npos && Compare(items[k].substr(0, eq), n) == 0) return static_cast<std::int64_t>(k);
        }
        return -1;
    }
    // How a delimited text is split and joined. CommaText always uses commas and double quotes,
    // with blanks separating too, whatever the list's own settings are.
    struct Separators {
        char delimiter, quote;
        bool strict;  // only the delimiter separates; blanks belong to the items
    };
    // The blanks rule is the non-strict one, so CommaText quotes an item such as "a b" on writing
    // and splits at an unquoted blank on reading.
    static constexpr Separators kComma{',', '"', false};
    Separators Own() const { return {delimiter, quoteChar, strictDelimiter}; }
    // Control characters count as blanks, as the text routines treat them.
    static bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

    // Joins the items so that SetDelimited with the same separators can take them apart again.
    // Only items that need it are quoted: with kComma the items "a b" and "c" become "a b",c where
    // the first keeps its quotes.
    std::string Delimited(const Separators& r) const {
        // A single empty item would otherwise give an empty text, the same as a list without
        // items. Two quotes keep the cases apart, and SetDelimited reads them back as one empty
        // item.
        if (items.size() == 1 && items[0].empty()) return std::string(2, r.quote);
        std::string out;
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (k) out += r.delimiter;
            const std::string& s = items[k];
            bool quote = std::any_of(s.begin(), s.end(), [&](char c) {
                return c == r.quote || c == r.delimiter || (!r.strict && IsBlank(c));
            });
            if (!quote) {
                out += s;
                continue;
            }
            out += r.quote;
            for (char c : s) {
                // A quote inside a quoted item is written twice, so the reader does not take it
                // for the closing one.
                if (c == r.quote) out += r.quote;
                out += c;
            }
            out += r.quote;
        }
        return out;
    }
    // Replaces the items with those of a delimited text. Each round of the loop first consumes the
    // delimiter left by the round before, then reads one quoted or plain item. Without strict, "a
    // b , c" gives "a", "b" and "c"; with strict and a comma it gives "a b " and " c".
    void SetDelimited(const std::string& t, const Separators& r) {
        Release();
        std::size_t p = 0, n = t.size();
        auto skipBlanks = [&] {
            if (!r.strict)
                while (p < n && IsBlank(t[p])) ++p;
        };
        skipBlanks();
        bool first = true;
        while (p < n) {
            // The first item has no delimiter before it. One at the start of the text therefore
            // ends an empty first item, and "," gives two empty items. A later item may also begin
            // without a delimiter, after blanks or right after a closing quote.
            if (!first && t[p] == r.delimiter) {
                ++p;
                skipBlanks();
                // A delimiter at the end leaves an empty last item.
                if (p >= n) { Add(""); break; }
            }
            std::string item;
            // A quote counts only at the start of an item; in the middle of a plain one it is an
            // ordinary character.
            if (t[p] == r.quote) {
                // Doubled quotes stand for one; an unterminated quote runs to the end.
                for (++p; p < n; ++p) {
                    if (t[p] != r.quote) { item += t[p]; continue; }
                    if (p + 1 < n && t[p + 1] == r.quote) { item += r.quote; ++p; continue; }
                    ++p;
                    break;
                }
            } else {
                while (p < n && t[p] != r.delimiter && (r.strict || !IsBlank(t[p]))) item += t[p++];
            }
            Add(item);
            skipBlanks();
            first = false;
        }
    }
};

// Gives a method its list, after Alive has looked at the receiver. The cast itself checks no
// class, so the object must really be a StringListObj.
StringListObj* SL(NativeObj* self) { return static_cast<StringListObj*>(Alive(self)); }

// The data behind TList. The items are whole script values, not just pointers, so one list can mix
// kinds.
struct ListObj : NativeObj {
    std::vector<Value> items;
    void Release() override { items.clear(); }
};
ListObj* LO(NativeObj* self) { return static_cast<ListObj*>(Alive(self)); }

// Shortens the property tables below. Without a setter the property can only be read. idx gives
// the types of the index parameters; the index then comes to the accessors as a[0], and the new
// value to a setter as a[1].
PropInfo Prop(const std::string& name, const std::string& type, MethodFn get, MethodFn set = nullptr,
              std::vector<std::string> idx = {}) {
    return PropInfo{name, std::move(get), std::move(set), std::move(idx), type};
}

// Puts the shared methods and properties on TStrings and only the constructor and the sorting
// options on TStringList. The accessors of both work on a StringListObj.
void AddStrings(ImportSet& s) {
    auto* strings = s.AddClass("TStrings", "TPersistent");
    auto* list = s.AddClass("TStringList", "TStrings");
    list->methods.push_back(Method("Create", 0, 0, "", [](Runtime&, NativeObj*, Value*, int) {
        auto* o = new StringListObj;
        // Looked up at call time. While the set is being built this would enter ClassesUnit again
        // before its static is ready.
        o->cls = ClassesUnit().FindClass("tstringlist");
        return Value::Heap(VK::Obj, o);
    }));
    list->methods.back().isConstructor = true;
    auto& m = strings->methods;
    m.push_back(Method("Add", 1, 1, "integer", [](Runtime&, NativeObj* o, Value* a, int) { return Value::Int(SL(o)->Add(S(a[0]))); }));
    // The object goes through D, so the list stores the value and not a reference to the script's
    // variable.
    m.push_back(Method("AddObject", 2, 2, "integer", [](Runtime&, NativeObj* o, Value* a, int) { return Value::Int(SL(o)->Add(S(a[0]), D(a[1]))); }));
    m.push_back(Method("Append", 1, 1, "", [](Runtime&, NativeObj* o, Value* a, int) { SL(o)->Add(S(a[0])); return Value(); }));
    m.push_back(Method("Clear", 0, 0, "", [](Runtime&, NativeObj* o, Value*, int) { SL(o)->Release(); return Value(); }));
    m.push_back(Method("Delete", 1, 1, "", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* l = SL(o);
        std::int64_t i = I(a[0]);
        // Checked before either vector changes, so a bad index leaves items and objects in step.
        l->CheckIndex(i);
        l->items.erase(l->items.begin() + i);
        l->objects.erase(l->objects.begin() + i);
        return Value();
    }));
    m.push_back(Method("Insert", 2, 2, "", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* l = SL(o);
        // A caller's position could break the order that the binary search in Add needs.
        if (l->sorted) RaiseError("EStringListError", "Operation not allowed on sorted list");
        std::int64_t i = I(a[0]);
        // An index equal to the count is allowed and appends.
        l->CheckIndex(i, true);
        l->items.insert(l->items.begin() + i, S(a[1]));
        l->objects.insert(l->objects.begin() + i, Value::Nil());
        return Value();
    }));
    m.push_back(Method("IndexOf", 1, 1, "integer", [](Runtime&, NativeObj* o, Value* a, int) { return Value::Int(SL(o)->IndexOf(S(a[0]))); }));
    m.push_back(Method("IndexOfName", 1, 1, "integer", [](Runtime&, NativeObj* o, Value* a, int) { return Value::Int(SL(o)->IndexOfName(S(a[0]))); }));
    m.push_back(Method("Exchange", 2, 2, "", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* l = SL(o);
        std::int64_t i = I(a[0]), j = I(a[1]);
        // Both indexes are checked before the first swap, so a failure changes nothing.
        l->CheckIndex(i);
        l->CheckIndex(j);
        std::swap(l->items[static_cast<std::size_t>(i)], l->items[static_cast<std::size_t>(j)]);
        std::swap(l->objects[static_cast<std::size_t>(i)], l->objects[static_cast<std::size_t>(j)]);
        return Value();
    }));
    m.push_back(Method("Sort", 0, 0, "", [](Runtime&, NativeObj* o, Value*, int) { SL(o)->Sort(); return Value(); }));
    m.push_back(Method("AddStrings", 1, 1, "", [](Runtime&, NativeObj* o, Value* a, int) {
        const Value& other = D(a[0]);
        auto* src = SL(other.k == VK::Obj ? other.O() : nullptr);
        // Copied because the source may be this same list, and adding to a vector while walking it
        // would invalidate the walk. Only strings are taken over; the new entries have nil
        // objects.
        auto copy = src->items;
        for (auto& it : copy) SL(o)->Add(it);
        return Value();
    }, {{"tstrings", false}}));
    m.push_back(Method("Assign", 1, 1, "", [](Runtime&, NativeObj* o, Value* a, int) {
        const Value& other = D(a[0]);
        auto* src = SL(other.k == VK::Obj ? other.O() : nullptr);
        // Copied before Release, which would empty the source when a list is assigned to itself.
        auto copy = src->items;
        SL(o)->Release();
        for (auto& it : copy) SL(o)->Add(it);
        return Value();
    }, {{"tstrings", false}}));
    m.push_back(Method("LoadFromFile", 1, 1, "", [](Runtime&, NativeObj* o, Value* a, int) {
        // The file is read before SetText clears anything, so an error while reading leaves the
        // old items in place.
        SL(o)->SetText(ReadWholeFile(S(a[0])));
        return Value();
    }));
    m.push_back(Method("SaveToFile", 1, 1, "", [](Runtime&, NativeObj* o, Value* a, int) {
        WriteWholeFile(S(a[0]), SL(o)->Text());
        return Value();
    }));
    auto& p = strings->props;
    p.push_back(Prop("Count", "integer", [](Runtime&, NativeObj* o, Value*, int) { return Value::Int(static_cast<std::int64_t>(SL(o)->items.size())); }));
    p.push_back(Prop("Strings", "string",
                     [](Runtime&, NativeObj* o, Value* a, int) {
                         auto* l = SL(o);
                         std::size_t i = l->At(a[0]);
                         return Value::Str(l->items[i]);
                     },
                     [](Runtime&, NativeObj* o, Value* a, int) {
                         auto* l = SL(o);
                         std::size_t i = l->At(a[0]);
                         l->items[i] = S(a[1]);
                         return Value();
                     },
                     {"integer"}));
    // Lets a script write list[i] for list.Strings[i]. The name is given in lower case, like the
    // type names here.
    strings->defaultProp = "strings";
    p.push_back(Prop("Objects", "tobject",
                     [](Runtime&, NativeObj* o, Value* a, int) {
                         auto* l = SL(o);
                         std::size_t i = l->At(a[0]);
                         return l->objects[i];
                     },
                     [](Runtime&, NativeObj* o, Value* a, int) {
                         auto* l = SL(o);
                         std::size_t i = l->At(a[0]);
                         l->objects[i] = D(a[1]);
                         return Value();
                     },
                     {"integer"}));
    p.push_back(Prop("Text", "string", [](Runtime&, NativeObj* o, Value*, int) { return Value::Str(SL(o)->Text()); },
                     [](Runtime&, NativeObj* o, Value* a, int) { SL(o)->SetText(S(a[0])); return Value(); }));
    p.push_back(Prop("CommaText", "string", [](Runtime&, NativeObj* o, Value*, int) { return Value::Str(SL(o)->Delimited(StringListObj::kComma)); },
                     [](Runtime&, NativeObj* o, Value* a, int) { SL(o)->SetDelimited(S(a[0]), StringListObj::kComma); return Value(); }));
    p.push_back(Prop("DelimitedText", "string", [](Runtime&, NativeObj* o, Value*, int) { return Value::Str(SL(o)->Delimited(SL(o)->Own())); },
                     [](Runtime&, NativeObj* o, Value* a, int) { SL(o)->SetDelimited(S(a[0]), SL(o)->Own()); return Value(); }));
    p.push_back(Prop("StrictDelimiter", "boolean", [](Runtime&, NativeObj* o, Value*, int) { return Value::Bool(SL(o)->strictDelimiter); },
                     [](Runtime&, NativeObj* o, Value* a, int) { SL(o)->strictDelimiter = ToBool(D(a[0])); return Value(); }));
    // Stored as a plain char, which may be signed. Reading goes through unsigned char so that
    // codes above 127 come back as they were: 228 and not -28. QuoteChar and NameValueSeparator do
    // the same.
    p.push_back(Prop("Delimiter", "char", [](Runtime&, NativeObj* o, Value*, int) { return Value::Char(static_cast<unsigned char>(SL(o)->delimiter)); },
                     [](Runtime&, NativeObj* o, Value* a, int) { SL(o)->delimiter = static_cast<char>(I(a[0])); return Value(); }));
    p.push_back(Prop("QuoteChar", "char", [](Runtime&, NativeObj* o, Value*, int) { return Value::Char(static_cast<unsigned char>(SL(o)->quoteChar)); },
                     [](Runtime&, NativeObj* o, Value* a, int) { SL(o)->quoteChar = static_cast<char>(I(a[0])); return Value(); }));
    p.push_back(Prop("NameValueSeparator", "char", [](Runtime&, NativeObj* o, Value*, int) { return Value::Char(static_cast<unsigned char>(SL(o)->nameValueSeparator)); },
                     [](Runtime&, NativeObj* o, Value* a, int) { SL(o)->nameValueSeparator = static_cast<char>(I(a[0])); return Value(); }));
    p.push_back(Prop("Names", "string", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* l = SL(o);
        std::size_t i = l->At(a[0]);
        return Value::Str(l->Name(i));
    }, nullptr, {"integer"}));
    p.push_back(Prop("ValueFromIndex", "string", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* l = SL(o);
        std::size_t i = l->At(a[0]);
        const std::string& s = l->items[i];
        // Splits at the first separator only: "a=b=c" has the value "b=c". An item without one has
        // an empty value.
        auto eq = s.find(l->nameValueSeparator);
        return Value::Str(eq == std::string::npos ? "" : s.substr(eq + 1));
    }, nullptr, {"integer"}));
    p.push_back(Prop("Values", "string",
                     [](Runtime&, NativeObj* o, Value* a, int) {
                         auto* l = SL(o);
                         std::int64_t i = l->IndexOfName(S(a[0]));
                         // A missing name reads the same as a name with an empty value;
                         // IndexOfName tells them apart.
                         if (i < 0) return Value::Str("");
                         const std::string& s = l->items[static_cast<std::size_t>(i)];
                         // The search cannot fail here, as IndexOfName only returns items that
                         // contain the separator.
                         return Value::Str(s.substr(s.find(l->nameValueSeparator) + 1));
                     },
                     [](Runtime&, NativeObj* o, Value* a, int) {
                         auto* l = SL(o);
                         std::string n = S(a[0]), v = S(a[1]);
                         std::int64_t i = l->IndexOfName(n);
                         // Assigning an empty value removes the entry, with its object, and does
                         // nothing if the name is missing. Any other value rewrites the first
                         // matching item in place, using the name as spelled in this call, or adds
                         // a new item.
                         if (v.empty()) {
                             if (i >= 0) {
                                 l->items.erase(l->items.begin() + i);
                                 l->objects.erase(l->objects.begin() + i);
                             }
                         } else if (i >= 0) l->items[static_cast<std::size_t>(i)] = n + l->nameValueSeparator + v;
                         else l->Add(n + l->nameValueSeparator + v);
                         return Value();
                     },
                     {"string"}));
    list->props.push_back(Prop("Sorted", "boolean", [](Runtime&, NativeObj* o, Value*, int) { return Value::Bool(SL(o)->sorted); },
                               [](Runtime&, NativeObj* o, Value* a, int) {
                                   auto* l = SL(o);
                                   l->sorted = ToBool(D(a[0]));
                                   // Items added earlier stand in any order, so they are sorted
                                   // before Add may search among them. Switching the option off
                                   // leaves the present order.
                                   if (l->sorted) l->Sort();
                                   return Value();
                               }));
    list->props.push_back(Prop("CaseSensitive", "boolean", [](Runtime&, NativeObj* o, Value*, int) { return Value::Bool(SL(o)->caseSensitive); },
                               [](Runtime&, NativeObj* o, Value* a, int) { SL(o)->caseSensitive = ToBool(D(a[0])); return Value(); }));
    // The position of each name is its number, 0 to 2, and has to agree with the numbers that Add
    // compares duplicates with.
    s.AddEnum("TDuplicates", {"dupIgnore", "dupAccept", "dupError"});
    list->props.push_back(Prop("Duplicates", "tduplicates", [](Runtime&, NativeObj* o, Value*, int) { return Value::Int(SL(o)->duplicates); },
                               [](Runtime&, NativeObj* o, Value* a, int) { SL(o)->duplicates = static_cast<int>(I(a[0])); return Value(); }));
}

// Registers TList, whose methods work on a ListObj. Indexes are checked before the vector is
// touched, and values are stored through D, so later changes to a variable put in the list do not
// reach it.
void AddList(ImportSet& s) {
    auto* list = s.AddClass("TList", "TObject");
    list->methods.push_back(Method("Create", 0, 0, "", [](Runtime&, NativeObj*, Value*, int) {
        auto* o = new ListObj;
        o->cls = ClassesUnit().FindClass("tlist");
        return Value::Heap(VK::Obj, o);
    }));
    list->methods.back().isConstructor = true;
    // The same limits as CheckIndex of the string list, but with the error class of TList. The
    // methods capture it by value, since they are called long after this function has returned.
    auto check = [](ListObj* l, std::int64_t i, bool allowEnd = false) {
        if (i < 0 || i > static_cast<std::int64_t>(l->items.size()) - (allowEnd ? 0 : 1))
            RaiseError("EListError", "List index out of bounds (" + std::to_string(i) + ")");
    };
    auto& m = list->methods;
    m.push_back(Method("Add", 1, 1, "integer", [](Runtime&, NativeObj* o, Value* a, int) {
        LO(o)->items.push_back(D(a[0]));
        return Value::Int(static_cast<std::int64_t>(LO(o)->items.size()) - 1);
    }));
    m.push_back(Method("Insert", 2, 2, "", [check](Runtime&, NativeObj* o, Value* a, int) {
        std::int64_t i = I(a[0]);
        check(LO(o), i, true);
        LO(o)->items.insert(LO(o)->items.begin() + i, D(a[1]));
        return Value();
    }));
    m.push_back(Method("Delete", 1, 1, "", [check](Runtime&, NativeObj* o, Value* a, int) {
        std::int64_t i = I(a[0]);
        check(LO(o), i);
        LO(o)->items.erase(LO(o)->items.begin() + i);
        return Value();
    }));
    m.push_back(Method("Clear", 0, 0, "", [](Runtime&, NativeObj* o, Value*, int) { LO(o)->items.clear(); return Value(); }));
    // Finds the first item that is the same value, for IndexOf and Remove.
    auto indexOf = [](ListObj* l, const Value& v) -> std::int64_t {
        for (std::size_t k = 0; k < l->items.size(); ++k) {
            const Value& x = l->items[k];
            // The kinds must agree as well. Heap values match only if they are the same heap
            // object, not by equal contents; for the others the integer field is compared.
            if (x.k == v.k && (IsHeapKind(x.k) ? x.h == v.h : x.i == v.i)) return static_cast<std::int64_t>(k);
        }
        return -1;
    };
    m.push_back(Method("IndexOf", 1, 1, "integer", [indexOf](Runtime&, NativeObj* o, Value* a, int) { return Value::Int(indexOf(LO(o), D(a[0]))); }));
    m.push_back(Method("Remove", 1, 1, "integer", [indexOf](Runtime&, NativeObj* o, Value* a, int) {
        std::int64_t i = indexOf(LO(o), D(a[0]));
        // A value that is not in the list changes nothing and returns -1; otherwise the result is
        // the index the item had, and later items move down by one.
        if (i >= 0) LO(o)->items.erase(LO(o)->items.begin() + i);
        return Value::Int(i);
    }));
    list->props.push_back(Prop("Count", "integer", [](Runtime&, NativeObj* o, Value*, int) { return Value::Int(static_cast<std::int64_t>(LO(o)->items.size())); }));
    list->props.push_back(Prop("Items", "",
                               [check](Runtime&, NativeObj* o, Value* a, int) {
                                   std::int64_t i = I(a[0]);
                                   check(LO(o), i);
                                   return LO(o)->items[static_cast<std::size_t>(i)];
                               },
                               [check](Runtime&, NativeObj* o, Value* a, int) {
                                   std::int64_t i = I(a[0]);
                                   check(LO(o), i);
                                   LO(o)->items[static_cast<std::size_t>(i)] = D(a[1]);
                                   return Value();
                               },
                               {"integer"}));
    list->defaultProp = "items";
}

// Streams hold their bytes in memory; a file stream writes them back when freed.
struct StreamObj : NativeObj {
    std::string data;
    // Offset of the next byte to read or write. The methods below keep it within 0 and
    // data.size(); whatever shortens data has to pull it back.
    std::size_t pos = 0;
    std::string path;  // file streams
    // Set by changes to a stream that has a path, so a file that was only read is not written
    // again.
    bool writeBack = false;
    // Writes the whole data, not just the changed part. The flag is cleared after the write: if
    // that raises an error, the stream still counts as changed and the destructor tries once more.
    void Flush() {
        if (writeBack && !path.empty()) WriteWholeFile(path, data);
        writeBack = false;
    }
    // Reached through Free, where a failed write can still be reported to the script.
    void Release() override { Flush(); }
    // Covers streams a script never freed. An exception leaving a destructor would end the
    // process, so a failed write is swallowed here.
    ~StreamObj() override {
        try {
            Flush();
        } catch (...) {
        }
    }
};
StreamObj* ST(NativeObj* self) { return static_cast<StreamObj*>(Alive(self)); }

// Registers the three stream classes, which share StreamObj; only a path tells a file stream from
// one in memory. TStrings gets its stream methods here too, so AddStrings must have run before.
void AddStreams(ImportSet& s) {
    auto* stream = s.AddClass("TStream", "TObject");
    auto& m = stream->methods;
    // Read(var Buffer: string; Count): the bytes as text.
    m.push_back(Method("Read", 2, 2, "integer", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* st = ST(o);
        // A negative count reads nothing; without the limit the conversion to unsigned would turn
        // it into a huge one.
        std::int64_t n = std::max<std::int64_t>(0, I(a[1]));
        std::size_t avail = st->pos < st->data.size() ? st->data.size() - st->pos : 0;
        // Reading near the end gives what is left: at position 3 of 5 bytes, a count of 10 takes
        // 2. The result tells the script how many bytes it got.
        std::size_t take = std::min<std::size_t>(avail, static_cast<std::size_t>(n));
        *a[0].r = Value::Str(st->data.substr(st->pos, take));
        st->pos += take;
        return Value::Int(static_cast<std::int64_t>(take));
    }, {{"", true}, {"integer", false}}));
    m.push_back(Method("Write", 2, 2, "integer", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* st = ST(o);
        std::string t = S(a[0]);
        // The count is limited to the length of the text, so Write('abc', 5) writes 3 bytes and
        // returns 3.
        std::size_t n = std::min<std::size_t>(t.size(), static_cast<std::size_t>(std::max<std::int64_t>(0, I(a[1]))));
        // Bytes from the position on are overwritten and data grows only by what sticks out: 5
        // bytes at position 2 of a 4-byte stream make it 7 long.
        if (st->pos + n > st->data.size()) st->data.resize(st->pos + n);
        st->data.replace(st->pos, n, t, 0, n);
        st->pos += n;
        st->writeBack = !st->path.empty();
        return Value::Int(static_cast<std::int64_t>(n));
    }));
    m.push_back(Method("Seek", 2, 2, "int64", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* st = ST(o);
        std::int64_t off = I(a[0]), origin = I(a[1]);
        // Origin 1 counts from the position and 2 from the end; any other number counts from the
        // start.
        std::int64_t base = origin == 1 ? static_cast<std::int64_t>(st->pos) : origin == 2 ? static_cast<std::int64_t>(st->data.size()) : 0;
        // The target is held within the data: on 4 bytes, Seek(-10, 2) comes to -6 and lands at 0,
        // and a target past the end stops at 4. The position reached is the result.
        std::int64_t np = std::clamp<std::int64_t>(base + off, 0, static_cast<std::int64_t>(st->data.size()));
        st->pos = static_cast<std::size_t>(np);
        return Value::Int(np);
    }));
    m.push_back(Method("CopyFrom", 2, 2, "int64", [](Runtime&, NativeObj* o, Value* a, int) {
        auto* st = ST(o);
        const Value& other = D(a[0]);
        auto* src = ST(other.k == VK::Obj ? other.O() : nullptr);
        std::int64_t n = I(a[1]);
        // A count of 0 means the whole source from its start, wherever its position was.
        if (n == 0) { src->pos = 0; n = static_cast<std::int64_t>(src->data.size()); }
        std::size_t avail = src->pos < src->data.size() ? src->data.size() - src->pos : 0;
        // Unlike Read, a short source is an error, raised before either stream changes. A negative
        // count becomes a huge unsigned number and fails here as well.
        if (static_cast<std::size_t>(n) > avail) RaiseError("EStreamError", "Stream read error");
        std::string chunk = src->data.substr(src->pos, static_cast<std::size_t>(n));
        src->pos += chunk.size();
        if (st->pos + chunk.size() > st->data.size()) st->data.resize(st->pos + chunk.size());
        st->data.replace(st->pos, chunk.size(), chunk);
        st->pos += chunk.size();
        st->writeBack = !st->path.empty();
        return Value::Int(n);
    }, {{"tstream", false}, {"int64", false}}));
    stream->props.push_back(Prop("Position", "int64", [](Runtime&, NativeObj* o, Value*, int) { return Value::Int(static_cast<std::int64_t>(ST(o)->pos)); },
                                 [](Runtime&, NativeObj* o, Value* a, int) {
                                     auto* st = ST(o);
                                     // Held within the data as in Seek; assigning a position never
                                     // makes the stream longer.
                                     st->pos = static_cast<std::size_t>(std::clamp<std::int64_t>(I(a[0]), 0, static_cast<std::int64_t>(st->data.size())));
                                     return Value();
                                 }));
    stream->props.push_back(Prop("Size", "int64", [](Runtime&, NativeObj* o, Value*, int) { return Value::Int(static_cast<std::int64_t>(ST(o)->data.size())); },
                                 [](Runtime&, NativeObj* o, Value* a, int) {
                                     auto* st = ST(o);
                                     // Growing fills with zero bytes, shrinking cuts the end off;
                                     // a negative size counts as 0.
                                     st->data.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, I(a[0]))));
                                     // Needed after shrinking, when the position could lie beyond
                                     // the new end.
                                     st->pos = std::min(st->pos, st->data.size());
                                     st->writeBack = !st->path.empty();
                                     return Value();
                                 }));
    auto* mem = s.AddClass("TMemoryStream", "TStream");
    mem->methods.push_back(Method("Create", 0, 0, "", [](Runtime&, NativeObj*, Value*, int) {
        auto* o = new StreamObj;
        o->cls = ClassesUnit().FindClass("tmemorystream");
        return Value::Heap(VK::Obj, o);
    }));
    mem->methods.back().isConstructor = true;
    // data and pos are reset together; the object can be used on.
    mem->methods.push_back(Method("Clear", 0, 0, "", [](Runtime&, NativeObj* o, Value*, int) { ST(o)->data.clear(); ST(o)->pos = 0; return Value(); }));
    mem->methods.push_back(Method("LoadFromFile", 1, 1, "", [](Runtime&, NativeObj* o, Value* a, int) {
        ST(o)->data = ReadWholeFile(S(a[0]));
        ST(o)->pos = 0;
        return Value();
    }));
    mem->methods.push_back(Method("SaveToFile", 1, 1, "", [](Runtime&, NativeObj* o, Value* a, int) {
        WriteWholeFile(S(a[0]), ST(o)->data);
        return Value();
    }));
    mem->methods.push_back(Method("SetSize", 1, 1, "", [](Runtime&, NativeObj* o, Value* a, int) {
        // As the Size setter, but with no file to mark as changed, since memory streams have no
        // path.
        ST(o)->data.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, I(a[0]))));
        ST(o)->pos = std::min(ST(o)->pos, ST(o)->data.size());
        return Value();
    }));
    auto* file = s.AddClass("TFileStream", "TStream");
    // Mode: fmCreate ($FF00) makes a new file; otherwise the file must exist.
    file->methods.push_back(Method("Create", 2, 2, "", [](Runtime&, NativeObj*, Value* a, int) {
        auto* o = new StreamObj;
        // Owns the object from here on, so that it is released when one of the errors below leaves
        // the function.
        Value keep = Value::Heap(VK::Obj, o);
        o->cls = ClassesUnit().FindClass("tfilestream");
        std::string path = ScriptPath(S(a[0]));
        std::int64_t mode = I(a[1]);
        o->path = path;
        // Only the high byte decides, so fmCreate combined with a share mode still creates: 0xFF40
        // and 0xFF00 give 0xFF00. The empty file is written at once, which empties an existing one
        // and shows early whether the path can be used.
        if ((mode & 0xFF00) == 0xFF00) {
            WriteWholeFile(path, "");
            if (!platform::FileExists(path)) RaiseError("EFCreateError", "Cannot create file \"" + path + "\"");
        } else {
            if (!platform::FileExists(path)) RaiseError("EFOpenError", "Cannot open file \"" + path + "\"");
            // The whole file is read now; later reads and writes work on this copy until Flush.
            o->data = ReadWholeFile(path);
        }
        return keep;
    }));
    file->methods.back().isConstructor = true;
    // Modes for the constructor and origins for Seek. Both families of origin names stand for the
    // same 0, 1 and 2 that Seek tests.
    for (auto [n, v] : std::vector<std::pair<const char*, std::int64_t>>{{"fmCreate", 0xFF00}, {"fmOpenRead", 0}, {"fmOpenWrite", 1},
                                                                          {"fmOpenReadWrite", 2}, {"fmShareDenyNone", 0x40},
                                                                          {"fmShareDenyWrite", 0x20}, {"fmShareExclusive", 0x10},
                                                                          {"soFromBeginning", 0}, {"soFromCurrent", 1}, {"soFromEnd", 2},
                                                                          {"soBeginning", 0}, {"soCurrent", 1}, {"soEnd", 2}})
        s.AddConst(n, Value::Int(v), "integer");
    // TStrings and streams meet.
    auto* strings = const_cast<ClassInfo*>(s.FindClass("tstrings"));
    strings->methods.push_back(Method("LoadFromStream", 1, 1, "", [](Runtime&, NativeObj* o, Value* a, int) {
        const Value& v = D(a[0]);
        auto* st = ST(v.k == VK::Obj ? v.O() : nullptr);
        // Takes the text from the position to the end, not the whole stream. The limit keeps
        // substr from throwing on a position past the end.
        SL(o)->SetText(st->data.substr(std::min(st->pos, st->data.size())));
        // All the rest has been consumed, so a second load from the same stream gives an empty
        // list.
        st->pos = st->data.size();
        return Value();
    }, {{"tstream", false}}));
    strings->methods.push_back(Method("SaveToStream", 1, 1, "", [](Runtime&, NativeObj* o, Value* a, int) {
        const Value& v = D(a[0]);
        auto* st = ST(v.k == VK::Obj ? v.O() : nullptr);
        std::string t = SL(o)->Text();
        // Writes at the position like Write does, overwriting what is there and growing data where
        // needed, and leaves the position behind the text.
        if (st->pos + t.size() > st->data.size()) st->data.resize(st->pos + t.size());
        st->data.replace(st->pos, t.size(), t);
        st->pos += t.size();
        st->writeBack = !st->path.empty();
        return Value();
    }, {{"tstream", false}}));
}

ImportSet* MakeClasses() {
    auto* s = new ImportSet;
    // Has to come before AddStreams, which looks up TStrings in this set to add methods to it.
    AddStrings(*s);
    AddList(*s);
    AddStreams(*s);
    s->units = {"Classes"};
    return s;
}

}  // namespace

// Lets native code fill a script's string list. The strings go through Add, so a sorted list
// reorders them and may drop duplicates or raise an error for them.
void SetStringsItems(const Value& strings, const std::vector<std::string>& items) {
    const Value& v = D(strings);
    NativeObj* o = v.k == VK::Obj ? v.O() : nullptr;
    // SL casts without a check, so a live object of another class has to be refused first. Values
    // that are no object go on as null, and freed objects as they are, for Alive to deal with.
    if (o && !o->freed && o->cls && !o->cls->InheritsFrom(ClassesUnit().FindClass("tstrings")))
        RaiseError("EInvalidCast", "Invalid class typecast");
    auto* l = SL(o);
    // Empties the list without marking it freed, so the script can go on using it.
    l->Release();
    for (auto& it : items) l->Add(it);
}

const ImportSet& ClassesUnit() {
    // Built once, at the first call, and kept for the whole run; objects hold pointers to its
    // classes.
    static const ImportSet* s = MakeClasses();
    return *s;
}

}  // namespace script
