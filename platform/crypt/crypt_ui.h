// CryptUI's certificate viewer: with no windows here, the certificate is shown as a text summary
// (subject, issuer, validity and SHA-1 fingerprint) handed to a viewer; by default the debugger channel
// gets it, and tests install their own viewer.
#pragma once

#include <functional>
#include <string>

#include "platform/crypt/cert_context.h"
#include "platform/win32/types.h"

#define CERT_STORE_CERTIFICATE_CONTEXT 1u

extern "C" BOOL CryptUIDlgViewContext(DWORD contextType, const void* context, HWND owner, LPCWSTR title, DWORD flags,
                                      void* reserved);

namespace standin::crypt {

// "Subject: ...\nIssuer: ...\nValid from: ...\nValid to: ...\nSHA-1: AA BB ..." ("" for a null context).
std::u16string CertificateSummary(PCCERT_CONTEXT context);

using CertificateViewer = std::function<void(const std::u16string& title, const std::u16string& summary)>;
// Installs the viewer (null: back to the debugger channel).
void SetCertificateViewerForTesting(CertificateViewer viewer);

}  // namespace standin::crypt
