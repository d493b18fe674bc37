/*
 * Turns the JSON data file into an immutable snapshot and hands it out through shared pointers.
 * CurrentData compares the file's stamp with that of the last load and calls Load only when they
 * differ; Load parses the text and ReadDocument checks the layout and fills the products. A reader
 * keeps its snapshot for as long as it holds the pointer, even after a newer one has replaced it.
 * The control functions change only the file, so their effect shows at the next CurrentData call.
 */
#include "platform/win32/msi_data.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include <rapidjson/document.h>

#include "platform/win32/msi_control.h"
#include "platform/win32/root.h"
#include "platform/win32/unicode.h"

namespace standin::msi {
namespace {

// Identifies one version of the file. Two stamps are equal only if all four fields match, and the
// default value stands for a missing file.
struct FileStamp {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    return {true, info.st_ino, info.st_size, static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

// A state that is missing or not an integer gives `fallback`; integers are taken as they are,
// without a range check.
int StateOf(const rapidjson::Value& object, int fallback) {
    auto found = object.FindMember("state");
    return found != object.MemberEnd() && found->value.IsInt() ? found->value.GetInt() : fallback;
}

// Anything but a string becomes an empty text instead of failing the load. The explicit length
// keeps embedded zero characters.
std::u16string TextOf(const rapidjson::Value& value) {
    return value.IsString() ? Utf8ToUtf16(std::string_view(value.GetString(), value.GetStringLength())) : u"";
}

// Fills `data` from the document; false with `why` when the layout is not the documented one.
bool ReadDocument(const rapidjson::Document& doc, InstallerData& data, std::string& why) {
    // The comma expression stores the reason and then returns false, and the same form serves
    // every refusal below. `data` may be partly filled by then, so the caller must discard it.
    if (!doc.IsObject()) return why = "the top level is not an object", false;
    auto products = doc.FindMember("products");
    // An object without "products" is valid and means that nothing is installed.
    if (products == doc.MemberEnd()) return true;
    if (!products->value.IsArray()) return why = "\"products\" is not an array", false;
    for (const auto& entry : products->value.GetArray()) {
        if (!entry.IsObject()) return why = "a product is not an object", false;
        auto code = entry.FindMember("code");
        if (code == entry.MemberEnd() || !code->value.IsString()) return why = "a product has no \"code\"", false;
        Product product;
        product.code = TextOf(code->value);
        // This check upholds the rule that every stored product code has exactly 38 characters, on
        // which the fixed-size copy in MsiEnumRelatedProductsW depends.
        if (!IsGuidText(product.code.c_str())) return why = "a product code is not a GUID", false;
        product.state = StateOf(entry, 5);
        if (auto upgrade = entry.FindMember("upgrade_code"); upgrade != entry.MemberEnd())
            product.upgradeCode = TextOf(upgrade->value);
        // A "properties" value of another type is skipped without refusing the file, and a
        // property that is not a string is kept with an empty text.
        if (auto props = entry.FindMember("properties"); props != entry.MemberEnd() && props->value.IsObject())
            for (const auto& p : props->value.GetObject()) product.properties[TextOf(p.name)] = TextOf(p.value);
        if (auto feats = entry.FindMember("features"); feats != entry.MemberEnd() && feats->value.IsObject())
            for (const auto& f : feats->value.GetObject())
                product.features[TextOf(f.name)] = f.value.IsInt() ? f.value.GetInt() : 3;
        if (auto comps = entry.FindMember("components"); comps != entry.MemberEnd() && comps->value.IsObject()) {
            for (const auto& c : comps->value.GetObject()) {
                if (!c.value.IsObject()) return why = "a component is not an object", false;
                Component component;
                component.state = StateOf(c.value, 3);
                if (auto path = c.value.FindMember("path"); path != c.value.MemberEnd())
                    component.path = TextOf(path->value);
                // Component codes are folded but not checked as GUIDs. Two codes that differ only
                // in case share one key, and the later one replaces the earlier.
                product.components[FoldedGuid(TextOf(c.name))] = std::move(component);
            }
        }
        data.products.push_back(std::move(product));
    }
    return true;
}

std::shared_ptr<const InstallerData> Load(const std::string& path) {
    auto data = std::make_shared<InstallerData>();
    std::ifstream in(path, std::ios::binary);
    if (!in) return data;
    std::ostringstream text;
    text << in.rdbuf();
    rapidjson::Document doc;
    doc.Parse(text.str().c_str());
    std::string why;
    if (doc.HasParseError()) why = "it is not JSON";
    else if (ReadDocument(doc, *data, why)) return data;
    std::fprintf(stderr, "msi: %s is ignored: %s\n", path.c_str(), why.c_str());
    // A fresh object is returned because `data` may already hold the products read before the
    // faulty one.
    return std::make_shared<InstallerData>();
}

}  // namespace

std::shared_ptr<const InstallerData> CurrentData() {
    // The mutex guards both the stamp and the pointer, and it stays held during Load, so threads
    // that notice the same change do not parse the file side by side.
    static std::mutex lock;
    static FileStamp loadedStamp;
    static std::shared_ptr<const InstallerData> loaded = std::make_shared<InstallerData>();
    const std::string path = control::DataFilePath();
    // The stamp is taken before the content is read. If the file is replaced in between, the
    // stored stamp is the older one, and the next call sees a difference and loads again.
    const FileStamp stamp = StampOf(path);
    std::lock_guard<std::mutex> guard(lock);
    if (!(stamp == loadedStamp)) {
        loaded = stamp.exists ? Load(path) : std::make_shared<InstallerData>();
        // The stamp is stored even when Load rejected the file, which is why a bad file is
        // reported once and not on every query.
        loadedStamp = stamp;
    }
    return loaded;
}

bool IsGuidText(const char16_t* text) {
    if (text == nullptr) return false;
    // The loop leaves at the first character that does not fit. A terminator fits no position, so
    // a short text is never read past its end.
    for (int i = 0; i < 38; ++i) {
        const char16_t c = text[i];
        if (i == 0) {
            if (c != u'{') return false;
        } else if (i == 37) {
            if (c != u'}') return false;
        } else if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != u'-') return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return text[38] == 0;
}

std::string FoldedGuid(const std::u16string& text) {
    std::string folded;
    folded.reserve(text.size());
    for (char16_t c : text) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        // Each UTF-16 unit gives one byte. Units outside ASCII all become '?', which no valid GUID
        // contains, so they cannot match one.
        folded.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return folded;
}

// If a code is listed twice, the first entry wins. The result points into `data`, so the caller
// must keep the snapshot alive while using it.
const Product* FindProduct(const InstallerData& data, const char16_t* code) {
    const std::string wanted = FoldedGuid(code);
    for (const Product& product : data.products)
        if (FoldedGuid(product.code) == wanted) return &product;
    return nullptr;
}

}  // namespace standin::msi

namespace standin::msi::control {

std::string DataFilePath() { return RootPath("msi/installer.json"); }

bool WriteData(std::string_view json) {
    const std::string path = RootPath("msi/installer.json", true);
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(json.data(), static_cast<std::streamsize>(json.size()));
        if (!out) return false;
    }
    // The stream's scope has ended, so the file is closed before the rename. The rename swaps the
    // name in one step, and a reader finds either the old content or the new.
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool ClearData() {
    const std::string path = DataFilePath();
    // A file that was already missing counts as success, since the wanted state is reached.
    return std::remove(path.c_str()) == 0 || StampOf(path).exists == false;
}

}  // namespace standin::msi::control
