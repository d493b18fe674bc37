// What decides whether a TLS connection may carry a request: the ignore bits of the request's security
// flags, revocation checking and the client-certificate choice. Connections are pooled per profile, so a
// connection set up under one profile never carries a request of another.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace standin::winhttp {

enum class ClientCertChoice { NotSet, None, Certificate };

struct TlsProfile {
    DWORD ignoreFlags = 0;
    bool revocation = false;
    ClientCertChoice clientCert = ClientCertChoice::NotSet;
    std::string clientCertId;  // hex SHA-1 of the offered certificate

    std::string Key() const {
        return std::to_string(ignoreFlags) + "/" + (revocation ? "r" : "-") + "/" +
               std::to_string(static_cast<int>(clientCert)) + "/" + clientCertId;
    }
};

}  // namespace standin::winhttp
