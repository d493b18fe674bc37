// CRegistry: a registry key wrapper with a current key and a read-only mode.
//
// The current key starts as the root. OpenKey and CreateKey make the key they open current; every key the
// class opens is kept in m_openKeys and closed when the root is set again or the object goes, so no key
// is leaked when the current key is replaced. In read-only mode keys are opened for reading, and key
// creation, key deletion and the value setters are refused (0) without touching the registry; value
// deletion, copying and moving are not refused by the class (the registry's own access check applies).
// Texts set with the protect flag are stored in the machine scope ("EncLM "); GetStringValue reads every
// protected form and plain text. Objects are not shared between threads.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/registry.h"

class CRegistry {
public:
    CRegistry(int localMachine, int readOnly);
    CRegistry(HKEY root, int readOnly);
    virtual ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    void SetRootKey(bool localMachine);
    void SetRootKey(HKEY root);
    int OpenKey(const WCHAR* path);
    int OpenKeyKeepPath(const WCHAR* path);
    int CreateKey(const WCHAR* path);
    void CloseKey();
    int ValueExists(const WCHAR* name);
    int DeleteValue(const WCHAR* name);
    int DeleteKey(const WCHAR* path, int localMachine);
    int DeleteSubKey(const WCHAR* name);
    int CopyKey(const WCHAR* source, const WCHAR* target);
    int MoveKey(const WCHAR* source, const WCHAR* target);

    int SetDwordValue(const WCHAR* name, DWORD value);
    // The same write, recording nothing.
    int SetDwordValue(const std::u16string& name, DWORD value);
    int SetStringValue(const WCHAR* name, const WCHAR* text, int protect);
    int SetBinaryValue(const WCHAR* name, const BYTE* data, DWORD size);
    int SetMultiStringValue(const WCHAR* name, const WCHAR* data, DWORD size);

    int GetDwordValue(const WCHAR* name, DWORD& out);
    int GetDwordValue(const WCHAR* name, int& out);
    int GetStringValue(const WCHAR* name, std::u16string& out);
    int GetMultiStringValue(const WCHAR* name, std::vector<std::u16string>& out);
    // A malloc'd copy of the value (free it with free), also in `data`; null on failure.
    BYTE* GetBinaryValue(const WCHAR* name, BYTE** data, DWORD* size);
    int EnumSubKeys(std::vector<std::u16string>& out);

    // 1 when every byte of the range can be read (or, with `write`, written).
    static int IsValidBuffer(const void* pointer, size_t length, int write);

    LONG LastError() const { return m_lLastError; }
    DWORD LastType() const { return m_dwLastType; }
    DWORD LastSize() const { return m_dwLastSize; }
    HKEY CurrentKey() const { return m_hKey; }
    const std::u16string& KeptPath() const { return m_strPath; }

private:
    void Record(LONG error, DWORD type, DWORD size);
    int Refused();
    void CloseOpenKeys();
    int OpenWith(const WCHAR* path);

    LONG m_lLastError = 0;
    DWORD m_dwLastType = 0;
    DWORD m_dwLastSize = 0;
    HKEY m_hKey = nullptr;
    std::vector<HKEY> m_openKeys;
    std::u16string m_strPath;
    int m_bReadOnly = 0;
};
