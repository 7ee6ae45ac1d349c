// The status page of a real server in headless Chromium, and its HTTP interface: submit and
// cancel with and without the token, the token file's mode, the files it serves, the names
// it answers to, and the addresses it listens on.
#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <set>
#include <regex>
#include <sstream>

#include <httplib.h>

#include <QFile>

#include "ServerFixture.h"
#include "server/StatusPage.h"
#include "support/HeadlessBrowser.h"

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

constexpr const char* kToken = "s3cret-token-of-the-tests-0123";

class StatusPage : public ServerFixture {
protected:
    void SetUp() override {
        Install(Engine::Embedded);
        AddCompanies(2, 60);
        tokenFile_ = folder_.Path() + "http-token";
        os::SaveText(tokenFile_, std::string(kToken) + "\n", 0600);
        ::chmod(tokenFile_.c_str(), 0600);
    }
    // A server with its status page on a free loopback port.
    std::unique_ptr<BatchsvrProcess> ServeHttp(const std::string& name, std::vector<std::string> args = {}) {
        args.insert(args.begin(), {"--http", "0"});
        auto p = Serve(name, args);
        std::smatch m;
        const std::string err = p->Err();
        if (!std::regex_search(err, m, std::regex(R"(status page on http://127\.0\.0\.1:(\d+)/)")))
            throw std::runtime_error("the server names no status page: " + err);
        port_ = std::stoi(m[1].str());
        return p;
    }
    httplib::Client Client() const { return httplib::Client("127.0.0.1", port_); }
    // The status line and what follows, of a request sent byte for byte as given (a
    // client's own, where httplib's client would add what it adds), the connection left
    // open for writing as a client waiting for the answer leaves it.
    std::string RawRequest(const std::string& request) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) throw std::runtime_error("no socket");
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval wait{60, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        std::string answer;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            // Up to the end of the answer's body: the server keeps the connection open.
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
                answer.append(buffer, static_cast<size_t>(n));
                std::smatch m;
                const size_t head = answer.find("\r\n\r\n");
                if (head != std::string::npos &&
                    std::regex_search(answer.cbegin(), answer.cbegin() + static_cast<std::ptrdiff_t>(head), m,
                                      std::regex("Content-Length: (\\d+)", std::regex::icase)) &&
                    answer.size() >= head + 4 + std::stoul(m[1].str()))
                    break;
            }
        }
        ::close(fd);
        return answer;
    }
    std::string Url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    std::string tokenFile_;
    int port_ = 0;
};

// Rows in every state the page shows: done with its log and report, failed, cancelled, and
// waiting (not before a time to come); the browser sees each with its state and links, and
// follows the links to the run log and the report.
TEST_F(StatusPage, ShowsTheRowsTheirStatesAndLinksInTheBrowser) {
    const int64_t done = Submit(Request("C1", "PAGE"));
    server::RunRequest bad = Request("C2", "BAD<b>");
    bad.Batch = "NOSUCH";
    const int64_t failed = Submit(bad);
    server::RunRequest later = Request("C2", "LATER");
    later.NotBefore = db::UtcNowMs() + 3600 * 1000;
    const int64_t waiting = Submit(later);
    const int64_t cancelled = Submit(Request("C2", "CANCELLED"));
    server::RunQueue::Open("dbnTestCancel")->Cancel(cancelled);
    auto s = ServeHttp("s");
    WaitEnded({done, failed});

    HeadlessBrowser browser(folder_.Path() + "browser/", 1400, 1000, "127.0.0.1");
    browser.Navigate(Url());
    ASSERT_TRUE(browser.Evaluate("!!document.querySelector('#recent')").toBool())
        << browser.Evaluate("location.href + ' ' + document.body.innerText").toString().toStdString();
    auto stateOf = [&](int64_t n) {
        return browser.Evaluate("document.querySelector('#run-" + std::to_string(n) + "').dataset.state").toString().toStdString();
    };
    EXPECT_EQ(stateOf(done), "done");
    EXPECT_EQ(stateOf(failed), "failed");
    EXPECT_EQ(stateOf(cancelled), "cancelled");
    EXPECT_EQ(stateOf(waiting), "waiting");
    // The waiting row is under way, the others among the recent runs.
    EXPECT_TRUE(browser.Evaluate("!!document.querySelector('#queue #run-" + std::to_string(waiting) + "')").toBool());
    EXPECT_TRUE(browser.Evaluate("!!document.querySelector('#recent #run-" + std::to_string(done) + "')").toBool());
    // A text of a row is text on the page, never markup.
    EXPECT_EQ(browser.Evaluate("document.querySelector('#run-" + std::to_string(failed) + " .run').textContent")
                  .toString()
                  .toStdString(),
              "BAD<b>_DHQB01");
    EXPECT_EQ(browser.Evaluate("document.querySelector('#run-" + std::to_string(done) + " .counts').textContent")
                  .toString()
                  .toStdString(),
              std::to_string(*Row(done).Commits) + " / 0");
    // While a row waits, the page asks to be shown again.
    EXPECT_TRUE(browser.Evaluate("!!document.querySelector('meta[http-equiv=refresh]')").toBool());
    const std::string log = "/runs/" + std::to_string(done) + "/log", report = "/runs/" + std::to_string(done) + "/report";
    EXPECT_EQ(browser.Evaluate("document.querySelector('#run-" + std::to_string(done) + " a.log').getAttribute('href')")
                  .toString()
                  .toStdString(),
              log);
    EXPECT_FALSE(browser.Evaluate("!!document.querySelector('#run-" + std::to_string(cancelled) + " a.log')").toBool());
    QFile shot((BinaryDir() + "/Testing/server-status-page.png").c_str());
    if (shot.open(QIODevice::WriteOnly)) shot.write(browser.Screenshot(true));

    browser.Click("#run-" + std::to_string(done) + " a.log");
    browser.WaitFor("location.pathname === '" + log + "' && document.readyState === 'complete'");
    EXPECT_THAT(browser.Evaluate("document.body.innerText").toString().toStdString(),
                AllOf(HasSubstr("LogFile of DHQB01"), HasSubstr("Commits: ")));
    browser.Navigate(Url());
    browser.Click("#run-" + std::to_string(done) + " a.report");
    browser.WaitFor("location.pathname === '" + report + "' && document.querySelectorAll('tbody tr').length > 0");
    // The report's own script ran under the server's policy: its table is there.
    EXPECT_GT(browser.Evaluate("document.querySelectorAll('tbody tr').length").toInt(), 10);
    // Nothing was asked of any other place than this server.
    for (const std::string& url : browser.Requests()) {
        if (url.rfind("data:", 0) == 0) continue;
        EXPECT_THAT(url, StartsWith(Url())) << url;
    }

    // The same as JSON at the same address.
    httplib::Client c = Client();
    auto json = c.Get("/?format=json");
    ASSERT_TRUE(json);
    EXPECT_EQ(json->status, 200);
    EXPECT_THAT(json->body, AllOf(HasSubstr("\"state\":\"waiting\""), HasSubstr("\"log_url\":\"" + log + "\""),
                                  HasSubstr("\"report_url\":\"" + report + "\"")));
    auto page = c.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"), server::kStatusPagePolicy);
    s->Signal(SIGTERM);
    EXPECT_EQ(s->Wait(), 0);
}

// Submitting and cancelling change the queue: refused without the token and with a wrong
// one, accepted with it; a request the run would refuse is refused before it is queued.
TEST_F(StatusPage, SubmitAndCancelOverHttpNeedTheToken) {
    auto s = ServeHttp("s", {"--token-file", tokenFile_});
    httplib::Client c = Client();
    const httplib::Params form = {{"batch", "DHQB01"}, {"queue", "WEB"},          {"company", "C1"},
                                  {"user", "DS"},      {"database", "C1"},        {"log_name", "_DHQB01"},
                                  {"condition", "1=20241130"}, {"condition", "2=20240901..20241130"},
                                  {"condition", "4=S01"}, {"condition", "5=20241216"}, {"requested_by", "purchaser"}};
    auto none = c.Post("/runs", form);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 401);
    auto wrong = c.Post("/runs", httplib::Headers{{"Authorization", std::string("Bearer ") + kToken + "x"}}, form);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403);
    EXPECT_TRUE(Rows().empty());

    const httplib::Headers auth = {{"Authorization", std::string("Bearer ") + kToken}};
    auto accepted = c.Post("/runs", auth, form);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 201) << accepted->body;
    EXPECT_EQ(accepted->body, "{\"run\":1,\"url\":\"/runs/1\"}\n");
    WaitEnded({1});
    const server::QueueRow row = Row(1);
    EXPECT_EQ(row.State, server::RunState::Done) << Describe();
    EXPECT_EQ(row.Request.RequestedBy, "purchaser from 127.0.0.1");
    EXPECT_EQ(row.Request.Conditions, (std::vector<std::string>{"1=20241130", "2=20240901..20241130", "4=S01", "5=20241216"}));

    // JSON works alike; the run's own checks refuse a missing condition.
    auto incomplete = c.Post("/runs", auth,
                             R"({"batch":"DHQB01","queue":"WEB2","company":"C1","user":"DS","database":"C1",)"
                             R"("conditions":["1=20241130","2=20240901..20241130","4=S01"]})",
                             "application/json");
    ASSERT_TRUE(incomplete);
    EXPECT_EQ(incomplete->status, 400);
    EXPECT_THAT(incomplete->body, HasSubstr("DHQB01 needs condition 5"));
    auto later = c.Post("/runs", auth,
                        R"({"batch":"DHQB01","queue":"WEB3","company":"C2","user":"DS","database":"C2",)"
                        R"("conditions":["1=20241130","2=20240901..20241130","4=S01","5=20241216"],"not_before":"209912312359"})",
                        "application/json");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->status, 201) << later->body;
    EXPECT_EQ(Row(2).State, server::RunState::Waiting);

    auto cancelWithout = c.Post("/runs/2/cancel");
    ASSERT_TRUE(cancelWithout);
    EXPECT_EQ(cancelWithout->status, 401);
    EXPECT_EQ(Row(2).State, server::RunState::Waiting);
    auto cancel = c.Post("/runs/2/cancel", auth, "", "text/plain");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->status, 200);
    EXPECT_EQ(Row(2).State, server::RunState::Cancelled);
    auto again = c.Post("/runs/2/cancel", auth, "", "text/plain");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409);
    s->Signal(SIGTERM);
    EXPECT_EQ(s->Wait(), 0);
}

// Form fields as curl -d sends them: a value's '=' unencoded (condition=1=20241130), '+'
// and %XX decoded.
TEST_F(StatusPage, AFormFieldsValueKeepsItsEqualsSign) {
    auto s = ServeHttp("s", {"--token-file", tokenFile_});
    auto form = Client().Post("/runs", httplib::Headers{{"Authorization", std::string("Bearer ") + kToken}},
                              "batch=DHQB01&queue=CURL&company=C1&user=DS&database=C1&log_name=_DHQB01&"
                              "condition=1=20241130&condition=2=20240901..20241130&condition=4=S01&"
                              "condition=5=20241216&not_before=209912312359&requested_by=a+purchaser%3Dbuyer=2",
                              "application/x-www-form-urlencoded");
    ASSERT_TRUE(form);
    ASSERT_EQ(form->status, 201) << form->body;
    EXPECT_EQ(Row(1).Request.Conditions,
              (std::vector<std::string>{"1=20241130", "2=20240901..20241130", "4=S01", "5=20241216"}));
    EXPECT_EQ(Row(1).Request.RequestedBy, "a purchaser=buyer=2 from 127.0.0.1");
    s->Signal(SIGTERM);
    EXPECT_EQ(s->Wait(), 0);
}

// POSTs without any body, as curl -X POST sends them (no Content-Length either): a cancel
// is answered as any other, with the token and without it; a submit names what it lacks.
TEST_F(StatusPage, APostWithoutABodyIsAnEmptyOne) {
    server::RunRequest later = Request("C1", "LATER");
    later.NotBefore = db::UtcNowMs() + 3600 * 1000;
    const int64_t n = Submit(later);
    auto s = ServeHttp("s", {"--token-file", tokenFile_});
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\nUser-Agent: curl/7.88.1\r\nAccept: */*\r\n";
    const std::string auth = std::string("Authorization: Bearer ") + kToken + "\r\n";
    const std::string cancel = "POST /runs/" + std::to_string(n) + "/cancel HTTP/1.1\r\n" + host;
    EXPECT_THAT(RawRequest(cancel + "\r\n"), AllOf(StartsWith("HTTP/1.1 401"), HasSubstr("needs the server's token")));
    EXPECT_EQ(Row(n).State, server::RunState::Waiting);
    EXPECT_THAT(RawRequest(cancel + auth + "\r\n"), AllOf(StartsWith("HTTP/1.1 200"), HasSubstr("\"cancel\":\"cancelled\"")));
    EXPECT_EQ(Row(n).State, server::RunState::Cancelled);
    EXPECT_THAT(RawRequest("POST /runs HTTP/1.1\r\n" + host + auth + "\r\n"),
                AllOf(StartsWith("HTTP/1.1 400"), HasSubstr("the field batch is missing")));
    s->Signal(SIGTERM);
    EXPECT_EQ(s->Wait(), 0);
}

// Without a token file nothing changes the queue over HTTP; a token file that others may
// read is refused and the server does not start.
TEST_F(StatusPage, WithoutAGoodTokenFileNothingChangesTheQueue) {
    {
        auto s = ServeHttp("s");
        httplib::Client c = Client();
        auto r = c.Post("/runs", httplib::Headers{{"Authorization", std::string("Bearer ") + kToken}},
                        httplib::Params{{"batch", "DHQB01"}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403);
        EXPECT_THAT(r->body, HasSubstr("no token file"));
        s->Signal(SIGTERM);
        EXPECT_EQ(s->Wait(), 0);
    }
    for (const mode_t mode : {0644, 0640, 0604}) {
        ::chmod(tokenFile_.c_str(), mode);
        BatchsvrProcess refused(folder_.Path(), "refused", {"serve", "--http", "0", "--token-file", tokenFile_});
        EXPECT_EQ(refused.Wait(), 3) << mode;
        EXPECT_THAT(refused.Err(), AllOf(HasSubstr("the token file " + tokenFile_ + " has mode"), HasSubstr("chmod 600")))
            << mode;
    }
}

// The files of a row are served only from the log folder; a row whose path leads elsewhere
// gets nothing. The server answers only to the names of its loopback address.
TEST_F(StatusPage, ServesOnlyTheLogFolderAndAnswersOnlyToItsOwnNames) {
    const int64_t n = Submit(Request("C1", "FILES"));
    auto s = ServeHttp("s");
    WaitEnded({n});
    httplib::Client c = Client();
    auto log = c.Get("/runs/" + std::to_string(n) + "/log");
    ASSERT_TRUE(log);
    EXPECT_EQ(log->status, 200);
    EXPECT_THAT(log->body, HasSubstr("LogFile of DHQB01"));
    EXPECT_THAT(log->get_header_value("Content-Security-Policy"), StartsWith("default-src 'none'"));
    {   // The row is made to name a file outside the log folder, and a link leading out of it.
        auto main = demo::OpenDatabase(inst_, "ORVANE", "dbnTestPaths");
        os::SaveText(folder_.Path() + "secret.txt", "not for the page");
        std::filesystem::create_symlink(folder_.Path() + "secret.txt", inst_.LogPath + "link.htm");
        demo::Exec(*main, "update BATCH_QUEUE set RUN_LOG = " + text::QuotedStr(folder_.Path() + "secret.txt") +
                              ", REPORT = " + text::QuotedStr(inst_.LogPath + "link.htm") + " where RUN_NO = " +
                              std::to_string(n));
    }
    for (const char* what : {"/log", "/report"}) {
        auto r = c.Get("/runs/" + std::to_string(n) + what);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404) << what;
        EXPECT_THAT(r->body, Not(HasSubstr("not for the page")));
    }
    auto missing = c.Get("/runs/999");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    auto foreign = c.Get("/", httplib::Headers{{"Host", "attacker.example:" + std::to_string(port_)}});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 421);
    auto local = c.Get("/", httplib::Headers{{"Host", "localhost:" + std::to_string(port_)}});
    ASSERT_TRUE(local);
    EXPECT_EQ(local->status, 200);
    s->Signal(SIGTERM);
    EXPECT_EQ(s->Wait(), 0);
}

// The sockets a process listens on, as "address:port" (from /proc/net/tcp and tcp6).
std::vector<std::string> ListeningAddresses(pid_t pid) {
    std::set<std::string> inodes;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    for (const auto& e : std::filesystem::directory_iterator(fds)) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        std::smatch m;
        if (std::regex_match(target, m, std::regex(R"(socket:\[(\d+)\])"))) inodes.insert(m[1].str());
    }
    std::vector<std::string> out;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state != "0A" || !inodes.count(inode)) continue;  // 0A: LISTEN
            const std::string hex = local.substr(0, local.find(':'));
            const int port = std::stoi(local.substr(local.find(':') + 1), nullptr, 16);
            std::string address;
            if (hex.size() == 8) {
                const unsigned long v = std::stoul(hex, nullptr, 16);  // little-endian bytes
                address = std::to_string(v & 255) + "." + std::to_string(v >> 8 & 255) + "." +
                          std::to_string(v >> 16 & 255) + "." + std::to_string(v >> 24 & 255);
            } else {
                address = hex == "00000000000000000000000001000000" ? "::1" : "[" + hex + "]";
            }
            out.push_back(address + ":" + std::to_string(port));
        }
    }
    return out;
}

TEST_F(StatusPage, ListensOnTheLoopbackAddressOnlyUnlessToldOtherwise) {
    auto s = ServeHttp("s");
    const std::vector<std::string> listening = ListeningAddresses(s->Pid());
    EXPECT_EQ(listening, (std::vector<std::string>{"127.0.0.1:" + std::to_string(port_)}));
    s->Signal(SIGTERM);
    EXPECT_EQ(s->Wait(), 0);
    // Told otherwise, it listens there: here the loopback address of IPv6.
    auto v6 = Serve("v6", {"--http", "[::1]:0"});
    const std::vector<std::string> other = ListeningAddresses(v6->Pid());
    ASSERT_EQ(other.size(), 1u);
    EXPECT_THAT(other[0], StartsWith("::1:"));
    v6->Signal(SIGTERM);
    EXPECT_EQ(v6->Wait(), 0);
}

}  // namespace
