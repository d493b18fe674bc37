// The yardstick of the HTTPS benchmarks: a bare libcurl easy handle, set up once, that repeats one request
// on its reused connection to the gateway double and checks the size of what came back.
#pragma once

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace bench {

class BareCurl {
public:
    // `caFile` is the PEM bundle the gateway double's certificate chains to; `cookies` turns on libcurl's
    // cookie engine, as a login keeps the session cookie.
    BareCurl(const std::string& caFile, bool cookies) : ca_(caFile) {
        curl_easy_setopt(easy_, CURLOPT_CAINFO, ca_.c_str());
        curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_PROXY, "");
        if (cookies) curl_easy_setopt(easy_, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
    }
    ~BareCurl() {
        curl_easy_cleanup(easy_);
        curl_slist_free_all(headers_);
    }
    BareCurl(const BareCurl&) = delete;
    BareCurl& operator=(const BareCurl&) = delete;

    void Get(const std::string& url) {
        url_ = url;
        curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    }
    // A form POST; `body` must outlive the requests.
    void Post(const std::string& url, const std::string& body) {
        if (headers_ == nullptr) {
            headers_ = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
            headers_ = curl_slist_append(headers_, "Expect:");
        }
        url_ = url;
        curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    // True when the request went through and its body has `expectedSize` bytes.
    bool Perform(size_t expectedSize) {
        body_.clear();
        return curl_easy_perform(easy_) == CURLE_OK && body_.size() == expectedSize;
    }
    // Repeats the request set last for every iteration of `state`.
    void Repeat(benchmark::State& state, size_t expectedSize) {
        for (auto _ : state) {
            if (!Perform(expectedSize)) state.SkipWithError("request failed");
        }
    }

private:
    static size_t Collect(char* data, size_t size, size_t count, void* user) {
        static_cast<std::string*>(user)->append(data, size * count);
        return size * count;
    }

    CURL* easy_ = curl_easy_init();
    curl_slist* headers_ = nullptr;
    std::string ca_;
    std::string url_;
    std::string body_;
};

}  // namespace bench
