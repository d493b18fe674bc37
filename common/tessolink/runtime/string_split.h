// Splitting text into tokens and joining tokens into text, for vectors, sets, deques and maps. Members
// of the utility module that nothing in the library calls.
//
// Tokenising: with keepEmpty off, the tokens between runs of delimiter characters, empty tokens skipped
// (an empty text or one of delimiters only gives nothing); with keepEmpty on, every piece between two
// delimiters, empty ones included, and always the last piece (an empty text gives one empty token).
// The tokens are added to what the container already holds.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

void SplitW(const std::u16string& text, std::vector<std::u16string>& out, const char16_t* delimiters, bool keepEmpty);
void SplitW(const std::u16string& text, std::vector<std::u16string>& out, const std::u16string& delimiters,
            bool keepEmpty);
void SplitA(const std::string& text, std::vector<std::string>& out, const char* delimiters, bool keepEmpty);
void SplitA(const std::string& text, std::vector<std::string>& out, const std::string& delimiters, bool keepEmpty);
void SplitToSetW(const std::u16string& text, std::set<std::u16string>& out, const std::u16string& delimiters,
                 bool keepEmpty);
void SplitToSetA(const std::string& text, std::set<std::string>& out, const std::string& delimiters, bool keepEmpty);
void SplitToDequeW(const std::u16string& text, std::deque<std::u16string>& out, const std::u16string& delimiters,
                   bool keepEmpty);
void SplitToDequeA(const std::string& text, std::deque<std::string>& out, const std::string& delimiters,
                   bool keepEmpty);
// Every piece between two `c`, empty pieces kept, and always the last piece.
std::vector<std::u16string> SplitByCharW(const std::u16string& text, char16_t c);

// The items with the separator between each two, none at the end.
std::string JoinA(const std::vector<std::string>& items, const char* separator);
std::u16string JoinSetW(const std::set<std::u16string>& items, const char16_t* separator);
std::string JoinSetA(const std::set<std::string>& items, const char* separator);
std::u16string JoinDequeW(const std::deque<std::u16string>& items, const char16_t* separator);
std::string JoinDequeA(const std::deque<std::string>& items, const char* separator);
// key "=" value for each entry, the separator between entries.
std::u16string JoinMapW(const std::map<std::u16string, std::u16string>& entries, const char16_t* separator);
std::string JoinMapA(const std::map<std::string, std::string>& entries, const char* separator);
