#pragma once
// Headless Chromium driven through its DevTools protocol on a pipe (--remote-debugging-pipe:
// the browser reads commands on its descriptor 3 and writes answers and events on 4, each
// message a JSON text ended by NUL). One page, attached in flat mode; every event is kept
// so that a test can look at what the page asked of the network. The browser runs with a
// profile of its own in a folder the caller gives, resolves no host name and has a proxy
// that refuses everything, so that nothing can leave the machine even if the page tried.
// Failures raise std::runtime_error: a browser that is missing or does not answer fails
// the test that needs it. A test of a server of its own on the loopback address names that
// address (loopbackHost), which is then the one place the browser reaches.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

class HeadlessBrowser {
public:
    // The Debian package's binary, or the one of ORV_CHROMIUM.
    static std::string Binary() {
        if (const char* own = std::getenv("ORV_CHROMIUM"); own && *own) return own;
        for (const char* path : {"/usr/lib/chromium/chromium-headless-shell", "/usr/bin/chromium-headless-shell"})
            if (::access(path, X_OK) == 0) return path;
        throw std::runtime_error(
            "headless Chromium is missing: install the Debian package chromium-headless-shell (./build.sh does)");
    }

    explicit HeadlessBrowser(const std::string& profileFolder, int width = 1400, int height = 1000,
                             const std::string& loopbackHost = "") {
        const std::string binary = Binary();
        int commands[2], answers[2];
        if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0)
            throw std::runtime_error("no pipe for the browser");
        const std::vector<std::string> args = {
            binary, "--headless", "--remote-debugging-pipe", "--user-data-dir=" + profileFolder,
            // The test may run as root, where the browser's sandbox cannot start.
            "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--proxy-server=127.0.0.1:9",
            "--host-resolver-rules=MAP * ~NOTFOUND" + (loopbackHost.empty() ? "" : ", EXCLUDE " + loopbackHost),
            "--window-size=" + std::to_string(width) + "," + std::to_string(height), "about:blank"};
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("cannot start " + binary);
        if (pid_ == 0) {
            // The pipe may already have the numbers 3 and 4, where dup2 would do nothing and
            // leave them to be closed on exec: they are moved out of the way first.
            const int read = ::fcntl(commands[0], F_DUPFD, 10), write = ::fcntl(answers[1], F_DUPFD, 10);
            ::dup2(read, 3);
            ::dup2(write, 4);
            const int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(commands[0]);
        ::close(answers[1]);
        out_ = commands[1];
        in_ = answers[0];
        const QJsonObject target = Call("Target.createTarget", {{"url", "about:blank"}}, false);
        const QJsonObject attached =
            Call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, false);
        session_ = attached["sessionId"].toString();
        if (session_.isEmpty()) throw std::runtime_error("the browser attached no page");
        Call("Page.enable");
        Call("Network.enable");
        Call("Runtime.enable");
    }

    ~HeadlessBrowser() {
        if (out_ >= 0) ::close(out_);
        if (in_ >= 0) ::close(in_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    HeadlessBrowser(const HeadlessBrowser&) = delete;
    HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

    // Sends a command (to the page unless onPage is false) and returns its result; an
    // error answer raises.
    QJsonObject Call(const std::string& method, const QJsonObject& params = {}, bool onPage = true) {
        QJsonObject message{{"id", ++lastId_}, {"method", QString::fromStdString(method)}, {"params", params}};
        if (onPage) message["sessionId"] = session_;
        QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
        text.append('\0');
        for (qsizetype done = 0; done < text.size();) {
            const ssize_t n = ::write(out_, text.constData() + done, static_cast<size_t>(text.size() - done));
            if (n <= 0) throw std::runtime_error("the browser stopped reading (" + method + ")");
            done += n;
        }
        for (;;) {
            const QJsonObject answer = Next(method);
            if (answer["id"].toInt() != lastId_) continue;
            if (answer.contains("error"))
                throw std::runtime_error(method + " failed: " +
                                         QJsonDocument(answer["error"].toObject()).toJson().toStdString());
            return answer["result"].toObject();
        }
    }

    // The value of a script expression on the page (promises awaited); a thrown
    // exception raises.
    QJsonValue Evaluate(const std::string& expression) {
        const QJsonObject r = Call("Runtime.evaluate", {{"expression", QString::fromStdString(expression)},
                                                        {"returnByValue", true},
                                                        {"awaitPromise", true}});
        if (r.contains("exceptionDetails"))
            throw std::runtime_error("the page's script failed on " + expression + ": " +
                                     QJsonDocument(r["exceptionDetails"].toObject()).toJson().toStdString());
        return r["result"].toObject()["value"];
    }

    // Waits until the expression is true (checked every 50 ms), at most timeout.
    void WaitFor(const std::string& expression, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (!Evaluate("!!(" + expression + ")").toBool()) {
            if (std::chrono::steady_clock::now() > until)
                throw std::runtime_error("the page never got to " + expression);
            ::usleep(50000);
        }
    }

    void Navigate(const std::string& url) {
        Call("Page.navigate", {{"url", QString::fromStdString(url)}});
        WaitFor("document.readyState === 'complete'");
    }

    // A left click in the middle of the element the selector finds, as a user's mouse,
    // scrolled into the window first as a user would.
    void Click(const std::string& selector) {
        const QJsonValue box = Evaluate("(function () { var e = document.querySelector(" + Quoted(selector) +
                                        "); e.scrollIntoView({ block: 'center', inline: 'center' });"
                                        " var r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
        const double x = box.toArray()[0].toDouble(), y = box.toArray()[1].toDouble();
        for (const char* type : {"mousePressed", "mouseReleased"})
            Call("Input.dispatchMouseEvent",
                 {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}});
    }
    // Text typed into the focused element, as a keyboard would put it there.
    void Type(const std::string& text) { Call("Input.insertText", {{"text", QString::fromStdString(text)}}); }

    // A PNG of the page as it shows.
    QByteArray Screenshot(bool fullPage = false) {
        QJsonObject params{{"format", "png"}};
        if (fullPage) params["captureBeyondViewport"] = true;
        return QByteArray::fromBase64(Call("Page.captureScreenshot", params)["data"].toString().toLatin1());
    }

    // The URLs of every request the page made, in order.
    std::vector<std::string> Requests() const {
        std::vector<std::string> urls;
        for (const QJsonObject& e : events_)
            if (e["method"].toString() == "Network.requestWillBeSent")
                urls.push_back(e["params"].toObject()["request"].toObject()["url"].toString().toStdString());
        return urls;
    }

    static std::string Quoted(const std::string& s) {
        return QJsonDocument(QJsonArray{QString::fromStdString(s)}).toJson(QJsonDocument::Compact).mid(1).chopped(1).toStdString();
    }

private:
    // The next message; events are kept.
    QJsonObject Next(const std::string& waitingFor) {
        for (;;) {
            const size_t end = buffer_.find('\0');
            if (end != std::string::npos) {
                const QJsonObject message =
                    QJsonDocument::fromJson(QByteArray::fromStdString(buffer_.substr(0, end))).object();
                buffer_.erase(0, end + 1);
                if (message.contains("id")) return message;
                events_.push_back(message);
                continue;
            }
            pollfd p{in_, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) throw std::runtime_error("the browser did not answer " + waitingFor);
            char chunk[65536];
            const ssize_t n = ::read(in_, chunk, sizeof chunk);
            if (n <= 0) throw std::runtime_error("the browser ended while answering " + waitingFor);
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    int lastId_ = 0;
    QString session_;
    std::string buffer_;
    std::vector<QJsonObject> events_;
};
