#include "platform/com/wbem.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/com/machine_facts.h"
#include "platform/win32/unicode.h"

namespace standin::com {
namespace {

using PropertyValue = std::variant<std::monostate, int32_t, std::u16string>;
using Row = std::vector<std::pair<std::u16string, PropertyValue>>;

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return FoldAscii(x) == FoldAscii(y); });
}

// The three IUnknown members over a reference count, for objects answering one interface.
template <class Interface>
class Object : public Interface {
public:
    Object(const IID& iid) : iid_(iid) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (iid == iid_ || iid == IID_IUnknown) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    const IID iid_;
    std::atomic<ULONG> refs_{1};
};

class ClassObject final : public Object<IWbemClassObject> {
public:
    explicit ClassObject(Row row) : Object(IID_IWbemClassObject), row_(std::move(row)) {}
    HRESULT Get(const WCHAR* name, LONG, VARIANT* value, CIMTYPE* type, LONG* flavor) override {
        if (name == nullptr) {
            return WBEM_E_INVALID_PARAMETER;
        }
        const auto it = std::find_if(row_.begin(), row_.end(), [&](const auto& p) { return SameName(p.first, name); });
        if (it == row_.end()) {
            return WBEM_E_NOT_FOUND;
        }
        if (flavor != nullptr) {
            *flavor = 0;
        }
        if (type != nullptr) {
            *type = std::holds_alternative<int32_t>(it->second) ? 3 /* CIM_SINT32 */ : 8 /* CIM_STRING */;
        }
        if (value != nullptr) {
            VariantInit(value);
            if (const auto* number = std::get_if<int32_t>(&it->second)) {
                value->vt = VT_I4;
                value->lVal = *number;
            } else if (const auto* text = std::get_if<std::u16string>(&it->second)) {
                value->vt = VT_BSTR;
                value->bstrVal = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
                if (value->bstrVal == nullptr) {
                    value->vt = VT_EMPTY;
                    return E_OUTOFMEMORY;
                }
            } else {
                value->vt = VT_NULL;
            }
        }
        return S_OK;
    }

private:
    const Row row_;
};

class Enumerator final : public Object<IEnumWbemClassObject> {
public:
    explicit Enumerator(std::vector<Row> rows) : Object(IID_IEnumWbemClassObject), rows_(std::move(rows)) {}
    HRESULT Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) override {
        if (objects == nullptr || returned == nullptr) {
            return WBEM_E_INVALID_PARAMETER;
        }
        ULONG given = 0;
        while (given < count && next_ < rows_.size()) {
            objects[given++] = new ClassObject(rows_[next_++]);
        }
        *returned = given;
        return given == count ? S_OK : S_FALSE;
    }

private:
    const std::vector<Row> rows_;
    size_t next_ = 0;
};

std::vector<Row> NetworkAdapterRows() {
    std::vector<Row> rows;
    for (const auto& fact : facts::Adapters()) {
        Row row;
        row.emplace_back(u"Name", Utf8ToUtf16(fact.name));
        row.emplace_back(u"NetConnectionID", Utf8ToUtf16(fact.name));
        row.emplace_back(u"ServiceName", Utf8ToUtf16(fact.serviceName));
        row.emplace_back(u"NetConnectionStatus", static_cast<int32_t>(fact.netConnectionStatus));
        row.emplace_back(u"MACAddress",
                         fact.macAddress.empty() ? PropertyValue{} : PropertyValue{Utf8ToUtf16(fact.macAddress)});
        rows.push_back(std::move(row));
    }
    return rows;
}

// The class of "SELECT * FROM <class>" (blanks and case free), or empty when the query has another form.
std::u16string QueriedClass(std::u16string_view query) {
    std::vector<std::u16string> words;
    std::u16string word;
    for (char16_t c : query) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    if (words.size() != 4 || !SameName(words[0], u"select") || words[1] != u"*" || !SameName(words[2], u"from")) {
        return {};
    }
    return words[3];
}

class Services final : public Object<IWbemServices> {
public:
    Services() : Object(IID_IWbemServices) {}
    HRESULT ExecQuery(const BSTR language, const BSTR query, LONG, IWbemContext*, IEnumWbemClassObject** result) override {
        if (result == nullptr || language == nullptr || query == nullptr) {
            return WBEM_E_INVALID_PARAMETER;
        }
        *result = nullptr;
        if (!SameName(language, u"WQL")) {
            return WBEM_E_INVALID_QUERY_TYPE;
        }
        const std::u16string className = QueriedClass(query);
        if (className.empty()) {
            return WBEM_E_INVALID_QUERY;
        }
        if (!SameName(className, u"Win32_NetworkAdapter")) {
            return WBEM_E_INVALID_CLASS;
        }
        *result = new Enumerator(NetworkAdapterRows());
        return S_OK;
    }
};

class Locator final : public Object<IWbemLocator> {
public:
    Locator() : Object(IID_IWbemLocator) {}
    HRESULT ConnectServer(const BSTR networkResource, const BSTR, const BSTR, const BSTR, LONG, const BSTR, IWbemContext*,
                          IWbemServices** services) override {
        if (services == nullptr || networkResource == nullptr) {
            return WBEM_E_INVALID_PARAMETER;
        }
        *services = nullptr;
        std::u16string_view name(networkResource);
        if (name.starts_with(u"\\\\.\\")) {
            name.remove_prefix(4);
        }
        if (!SameName(name, u"root\\cimv2")) {
            return WBEM_E_INVALID_NAMESPACE;
        }
        *services = new Services();
        return S_OK;
    }
};

}  // namespace

IUnknown* NewWbemLocator() {
    return new Locator();
}

}  // namespace standin::com
