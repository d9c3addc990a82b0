/*
 * Runs an HTTP server on the loopback address that records each request it handles and answers
 * from routes set by the test. One handler serves all registered methods: it copies the request,
 * stores it, calls the observer and then asks answer() for the response. Handlers run on server
 * threads while the test changes routes or reads the record, so mutex_ guards routes, requests and
 * observer. It is released before any callback runs.
 */
#include "fake_services/fake_http_service.hpp"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>

#include "core/text_util.hpp"

namespace tidebell::testing {

// Header names are compared without regard to case, as HTTP requires. A missing header gives an
// empty text, the same as one with an empty value.
std::string RecordedRequest::header(const std::string& name) const {
    const std::string wanted = ascii_lower(name);
    for (const auto& [key, value] : headers) {
        if (ascii_lower(key) == wanted) return value;
    }
    return {};
}

std::string RecordedRequest::param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

// Returns only when the server is accepting connections, and throws if it cannot bind. A positive
// port is used exactly as given; zero or less takes any free one, which base_url() then reports.
FakeHttpService::FakeHttpService(int port) : server_(std::make_unique<httplib::Server>()) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest recorded;
        recorded.method = req.method;
        recorded.path = req.path;
        recorded.target = req.target;
        // For a target of "/a?x=1" the query is "x=1", kept in raw form beside the parsed
        // parameters.
        auto q = req.target.find('?');
        if (q != std::string::npos) recorded.query = req.target.substr(q + 1);
        for (const auto& [k, v] : req.params)
            recorded.params.emplace(k, v);
        for (const auto& [k, v] : req.headers)
            recorded.headers.emplace(k, v);
        recorded.body = req.body;
        for (const auto& [field, part] : req.files)
            recorded.files.push_back({part.name, part.filename, part.content_type, part.content});
        std::function<void(const RecordedRequest&)> observer;
        {
            // The request is stored before it is answered, so a client that has its response can
            // already find it in requests(). The observer is copied out and called without the
            // lock, which lets it use this service itself.
            std::lock_guard lock(mutex_);
            requests_.push_back(recorded);
            observer = observer_;
        }
        if (observer) observer(recorded);
        CannedResponse response = answer(recorded);
        // The delay holds up only this request, since no lock is held while sleeping.
        if (response.delay.count() > 0) std::this_thread::sleep_for(response.delay);
        res.status = response.status;
        for (const auto& [k, v] : response.headers)
            res.set_header(k, v);
        res.set_content(response.body, response.content_type);
    };
    // The pattern matches every path, so the server itself never routes. That is left to answer(),
    // which allows routes to change while the server runs.
    const std::string any = ".*";
    server_->Get(any, handler);
    server_->Post(any, handler);
    server_->Put(any, handler);
    server_->Delete(any, handler);
    server_->Patch(any, handler);
    server_->Options(any, handler);

    // Answer at once (no Nagle delay), and let idle keep-alive connections go after a second
    // so stopping the service does not wait for clients that keep their connection open.
    server_->set_tcp_nodelay(true);
    server_->set_keep_alive_timeout(1);
    if (port > 0) {
        port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
    } else {
        port_ = server_->bind_to_any_port("127.0.0.1");
    }
    // Thrown before the thread starts; a joinable std::thread destroyed during unwinding would end
    // the process.
    if (port_ <= 0) throw std::runtime_error("fake HTTP service: cannot bind 127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Without this wait a test could send requests, or stop the service, before the listener is
    // running.
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Stopping makes the listening call return, which ends the thread. The join must come before the
// members go, since the handler uses them.
FakeHttpService::~FakeHttpService() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FakeHttpService::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Wraps the response in a responder that returns a copy of it on every match.
void FakeHttpService::on(const std::string& method, const std::string& path,
                         CannedResponse response) {
    on(method, path, [response](const RecordedRequest&) { return response; });
}

void FakeHttpService::on(const std::string& method, const std::string& path, Responder responder) {
    std::lock_guard lock(mutex_);
    // Routes are appended and never replaced; answer() searches from the newest, so a later route
    // overrides an earlier one for the same path.
    routes_.push_back(Route{method, path, std::move(responder)});
}

void FakeHttpService::clear_routes() {
    std::lock_guard lock(mutex_);
    routes_.clear();
}

void FakeHttpService::set_observer(std::function<void(const RecordedRequest&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

CannedResponse FakeHttpService::answer(const RecordedRequest& request) {
    Responder responder;
    {
        std::lock_guard lock(mutex_);
        for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
            if (it->method != request.method) continue;
            bool prefix = !it->path.empty() && it->path.back() == '*';
            bool match = prefix
                             ? request.path.rfind(it->path.substr(0, it->path.size() - 1), 0) == 0
                             : request.path == it->path;
            if (match) {
                // The responder is copied so that it can run after the lock is released, even if
                // clear_routes() removes its route meanwhile.
                responder = it->responder;
                break;
            }
        }
    }
    // Reached when no route matches, and also when the matching route holds an empty responder.
    if (!responder) return CannedResponse{404, R"({"error":"not found"})"};
    return responder(request);
}

// Returns a copy, so the caller can go through it while new requests arrive.
std::vector<RecordedRequest> FakeHttpService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t FakeHttpService::count(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mutex_);
    // The path is compared exactly, without the query; a star has no special meaning here.
    return static_cast<std::size_t>(std::count_if(
        requests_.begin(), requests_.end(),
        [&](const RecordedRequest& r) { return r.method == method && r.path == path; }));
}

void FakeHttpService::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

}  // namespace tidebell::testing
