// A fake HTTP service on 127.0.0.1 (port chosen at run time unless given) with canned answers
// per method and path. It records every request it receives for assertions. No GoogleTest here:
// the developer tools run it too.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tidebell::testing {

// One part of a multipart form the service received.
struct RecordedFile {
    std::string name;
    std::string filename;
    std::string content_type;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path;                                // without the query
    std::string target;                              // the request line's target, undecoded
    std::string query;                               // raw query text, without "?"
    std::multimap<std::string, std::string> params;  // decoded query parameters
    std::multimap<std::string, std::string> headers;
    std::string body;                 // empty for a multipart form, whose parts are in `files`
    std::vector<RecordedFile> files;  // the parts of a multipart form, in name order

    // The first value of a header (case-insensitive name), or empty.
    std::string header(const std::string& name) const;
    // The first value of a query parameter, or empty.
    std::string param(const std::string& name) const;
};

struct CannedResponse {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::multimap<std::string, std::string> headers;
    std::chrono::milliseconds delay{0};  // wait this long before answering
};

using Responder = std::function<CannedResponse(const RecordedRequest&)>;

class FakeHttpService {
  public:
    // Listens on 127.0.0.1 at `port`, or at a free port chosen by the system for 0.
    explicit FakeHttpService(int port = 0);
    ~FakeHttpService();
    FakeHttpService(const FakeHttpService&) = delete;
    FakeHttpService& operator=(const FakeHttpService&) = delete;

    // "http://127.0.0.1:<port>", no trailing slash.
    std::string base_url() const;
    int port() const { return port_; }

    // Answers `method` (GET, POST, ...) on `path` with a fixed answer or a function. A path
    // ending in "*" matches every path with that prefix. Later routes win over earlier ones.
    void on(const std::string& method, const std::string& path, CannedResponse response);
    void on(const std::string& method, const std::string& path, Responder responder);

    // Forgets every route (requests without one get 404).
    void clear_routes();

    // Called with every request as it arrives, before it is answered, on the service's threads.
    void set_observer(std::function<void(const RecordedRequest&)> observer);

    // Every request received so far, oldest first.
    std::vector<RecordedRequest> requests() const;
    std::size_t count(const std::string& method, const std::string& path) const;
    void clear_requests();

  private:
    struct Route {
        std::string method;
        std::string path;
        Responder responder;
    };
    CannedResponse answer(const RecordedRequest& request);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Route> routes_;
    std::vector<RecordedRequest> requests_;
    std::function<void(const RecordedRequest&)> observer_;
};

}  // namespace tidebell::testing
