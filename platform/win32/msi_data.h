// The installer data behind msi.h, parsed from the data file and kept until the file changes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace standin::msi {

struct Component {
    int state = 3;
    std::u16string path;  // Windows form
};

struct Product {
    std::u16string code;         // as written in the file
    std::u16string upgradeCode;  // empty: none
    int state = 5;
    std::map<std::u16string, std::u16string> properties;  // exact names
    std::map<std::u16string, int> features;               // exact names
    std::map<std::string, Component> components;          // key: the code folded to upper case (UTF-8)
};

struct InstallerData {
    std::vector<Product> products;  // file order
};

// The current data (empty when the file is missing or does not parse); never null.
std::shared_ptr<const InstallerData> CurrentData();

// True for "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with hexadecimal digits of either case.
bool IsGuidText(const char16_t* text);

// The GUID text folded to upper case, for comparisons.
std::string FoldedGuid(const std::u16string& text);

// The product of a code (compared without regard to case), or null.
const Product* FindProduct(const InstallerData& data, const char16_t* code);

}  // namespace standin::msi
