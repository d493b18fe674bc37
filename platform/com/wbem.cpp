/*
 * Runs WMI queries over rows held in memory. A locator connects to a namespace and gives a
 * services object, whose ExecQuery takes the class name out of the query, fetches that class's
 * answer and moves it into an enumerator; Next then wraps one row after another in a class object.
 * Scripted results travel with the answer and can end the query, a Reset or a Next early. Each
 * object owns its copy of the data, so it stays usable after the object that made it is released.
 */
#include "platform/com/wbem.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/wbem_classes.h"

namespace standin::com {
namespace {

constexpr CIMTYPE kCimSint32 = 3;
constexpr CIMTYPE kCimString = 8;
constexpr CIMTYPE kCimBoolean = 11;

class ClassObject final : public Object<IWbemClassObject> {
public:
    ClassObject(std::u16string className, WmiRow row)
        : Object(IID_IWbemClassObject), className_(std::move(className)), row_(std::move(row)) {}
    // Looks in the row first, so a row that has its own "__CLASS" property overrides the class
    // name. Value, type and flavor may each be null, which lets a caller test for a property
    // without reading it.
    HRESULT Get(const WCHAR* name, LONG, VARIANT* value, CIMTYPE* type, LONG* flavor) override {
        if (name == nullptr) {
            return WBEM_E_INVALID_PARAMETER;
        }
        const PropertyValue* found = nullptr;
        // Declared outside the branches because found may point to it until the value has been
        // filled in.
        const PropertyValue systemClass{className_};
        const auto it = std::find_if(row_.begin(), row_.end(), [&](const auto& p) { return SameWmiName(p.first, name); });
        if (it != row_.end()) {
            found = &it->second;
        } else if (SameWmiName(name, u"__CLASS")) {
            found = &systemClass;
        } else {
            return WBEM_E_NOT_FOUND;
        }
        if (flavor != nullptr) {
            *flavor = 0;
        }
        if (type != nullptr) {
            *type = std::holds_alternative<int32_t>(*found) ? kCimSint32
                    : std::holds_alternative<bool>(*found)  ? kCimBoolean
                                                            : kCimString;
        }
        return value != nullptr ? Fill(*found, value) : S_OK;
    }

private:
    static HRESULT Fill(const PropertyValue& property, VARIANT* value) {
        // Sets VT_EMPTY without freeing earlier contents, so a caller who reuses a VARIANT clears
        // it first.
        VariantInit(value);
        if (const auto* number = std::get_if<int32_t>(&property)) {
            value->vt = VT_I4;
            value->lVal = *number;
        } else if (const auto* flag = std::get_if<bool>(&property)) {
            value->vt = VT_BOOL;
            value->boolVal = *flag ? VARIANT_TRUE : VARIANT_FALSE;
        } else if (const auto* text = std::get_if<std::u16string>(&property)) {
            value->bstrVal = SysAllocStringLen(text->data(), static_cast<UINT>(text->size()));
            if (value->bstrVal == nullptr) {
                return E_OUTOFMEMORY;
            }
            // The type is set after the allocation has succeeded; on E_OUTOFMEMORY the VARIANT
            // stays VT_EMPTY and clearing it frees nothing. On success the caller owns the string.
            value->vt = VT_BSTR;
        } else {
            value->vt = VT_NULL;
        }
        return S_OK;
    }

    const std::u16string className_;
    const WmiRow row_;
};

class Enumerator final : public Object<IEnumWbemClassObject> {
public:
    explicit Enumerator(WmiClassAnswer answer) : Object(IID_IEnumWbemClassObject), answer_(std::move(answer)) {}
    // Rewinds the rows but not the count of Next calls, so scripted Next results are not replayed.
    // A success code such as S_FALSE also rewinds and is returned as it is; a failure leaves the
    // position alone.
    HRESULT Reset() override {
        if (SUCCEEDED(answer_.reset)) {
            next_ = 0;
        }
        return answer_.reset;
    }
    HRESULT Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) override {
        if (objects == nullptr || returned == nullptr) {
            return WBEM_E_INVALID_PARAMETER;
        }
        *returned = 0;
        if (call_ < answer_.next.size()) {
            // Each call uses up one scripted result, and anything but S_OK ends it without
            // consuming a row. With results S_OK, WBEM_E_TRANSPORT_FAILURE and one object asked
            // per call, the first call gives row 0, the second fails and the third gives row 1.
            const HRESULT scripted = answer_.next[call_++];
            if (scripted != S_OK) {
                return scripted;
            }
        }
        ULONG given = 0;
        // Asking for 5 with 2 rows left gives 2 and S_FALSE; the following call gives 0 and
        // S_FALSE.
        while (given < count && next_ < answer_.rows.size()) {
            objects[given++] = new ClassObject(answer_.className, answer_.rows[next_++]);
        }
        *returned = given;
        return given == count ? S_OK : S_FALSE;
    }

private:
    const WmiClassAnswer answer_;
    size_t next_ = 0;
    size_t call_ = 0;
};

// The class of "SELECT * FROM <class>" (blanks and case free), or empty when the query has another form.
std::u16string QueriedClass(std::u16string_view query) {
    std::vector<std::u16string> words;
    std::u16string word;
    for (char16_t c : query) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            if (!word.empty()) {
                words.push_back(std::move(word));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // word is collected.
                word.clear();
            }
        } else {
            word += c;
        }
    }
    // The last word has no blank after it to push it in the loop.
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    // Words are split at blanks alone, so the star must stand apart: "SELECT *FROM X" has three
    // words and is refused. A WHERE clause makes more than four and is refused too.
    if (words.size() != 4 || !SameWmiName(words[0], u"select") || words[1] != u"*" || !SameWmiName(words[2], u"from")) {
        return {};
    }
    return words[3];
}

class Services final : public Object<IWbemServices> {
public:
    explicit Services(std::u16string nameSpace) : Object(IID_IWbemServices), nameSpace_(std::move(nameSpace)) {}
    HRESULT ExecQuery(const BSTR language, const BSTR query, LONG, IWbemContext*, IEnumWbemClassObject** result) override {
        if (result == nullptr || language == nullptr || query == nullptr) {
            return WBEM_E_INVALID_PARAMETER;
        }
        *result = nullptr;
        if (!SameWmiName(language, u"WQL")) {
            return WBEM_E_INVALID_QUERY_TYPE;
        }
        const std::u16string className = QueriedClass(query);
        if (className.empty()) {
            return WBEM_E_INVALID_QUERY;
        }
        // The rows are fetched here and not in Next, so the enumerator walks a fixed set.
        auto answer = QueryClass(nameSpace_, className);
        if (!answer) {
            return WBEM_E_INVALID_CLASS;
        }
        if (FAILED(answer->query)) {
            return answer->query;
        }
        // Read before the answer is moved away. A success code other than S_OK reaches the caller
        // together with the enumerator.
        const HRESULT hr = answer->query;
        *result = new Enumerator(std::move(*answer));
        return hr;
    }

private:
    const std::u16string nameSpace_;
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
        // ConnectNamespace alone decides whether the namespace can be reached; user, password,
        // locale, flags and authority are ignored. On failure the out-pointer stays null.
        const HRESULT hr = ConnectNamespace(networkResource);
        if (FAILED(hr)) {
            return hr;
        }
        *services = new Services(networkResource);
        return hr;
    }
};

}  // namespace

IUnknown* NewWbemLocator() {
    return new Locator();
}

}  // namespace standin::com
