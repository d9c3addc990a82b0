// The test kit's fake service answers and records what it received.
#include <gtest/gtest.h>
#include <httplib.h>

#include "fake_services/fake_http_service.hpp"

namespace tidebell::testing {
namespace {

TEST(FakeHttpService, AnswersByMethodAndPathAndRecords) {
    FakeHttpService service;
    service.on("GET", "/api/players", CannedResponse{200, R"({"ok":true})"});
    // The trailing * matches any rest of the path, here "preload". The handler sees the recorded
    // request, so its answer can depend on the body.
    service.on("POST", "/api/monitor/*", [](const RecordedRequest& r) {
        return CannedResponse{201, "echo:" + r.body, "text/plain"};
    });
    httplib::Client client("127.0.0.1", service.port());
    auto get = client.Get("/api/players?ids=1,2", {{"X-Api-Key", "k"}});
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 200);
    EXPECT_EQ(get->body, R"({"ok":true})");
    auto post = client.Post("/api/monitor/preload", "hello", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 201);
    EXPECT_EQ(post->body, "echo:hello");
    auto missing = client.Get("/nothing");
    // An unknown path still gets a real answer: the result is set and carries a 404, unlike a
    // failed connection.
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    auto requests = service.requests();
    // The request that got the 404 is recorded as well, hence three.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/api/players");
    EXPECT_EQ(requests[0].query, "ids=1%2C2");  // the raw query as sent
    EXPECT_EQ(requests[0].param("ids"), "1,2");
    // Header names are matched without regard to case: the client sent X-Api-Key.
    EXPECT_EQ(requests[0].header("x-api-key"), "k");
    EXPECT_EQ(requests[1].body, "hello");
    EXPECT_EQ(service.count("GET", "/api/players"), 1u);
}

}  // namespace
}  // namespace tidebell::testing
