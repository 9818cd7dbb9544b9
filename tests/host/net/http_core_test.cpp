// The HTTP/1.0 protocol core without sockets: URL parsing, the request bytes,
// the response parser and redirects.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "net/http_core.h"

using namespace brevaro::net::http;

namespace {

struct Recorder : ResponseParser::Handler {
  std::vector<std::string> events;
  std::string doc;
  bool rejectCookies = false;
  std::function<void()> onHeaderData;
  void headerBegin() override { events.push_back("begin"); }
  void headerData() override {
    events.push_back("data");
    if (onHeaderData) onHeaderData();
  }
  void cookie(std::string_view v, bool& accept) override {
    events.push_back("cookie:" + std::string(v));
    if (rejectCookies) accept = false;
  }
  void headerEnd() override { events.push_back("end"); }
  void body(std::span<const char> c) override {
    events.push_back("body");
    doc.append(c.data(), c.size());
  }
};

ResponseParser::Outcome feedAll(ResponseParser& p, Recorder& r, std::string_view data, std::size_t step = 1 << 30) {
  ResponseParser::Outcome o = ResponseParser::Outcome::More;
  while (!data.empty()) {
    std::size_t used = 0;
    auto piece = data.substr(0, std::min(step, data.size()));
    o = p.feed(std::span<const char>(piece.data(), piece.size()), r, &used);
    data.remove_prefix(used);
    if (o != ResponseParser::Outcome::More) return o;
    if (used == 0) return o;
  }
  return o;
}

RequestSettings settingsFor(std::string url) {
  RequestSettings s;
  s.url = std::move(url);
  return s;
}

}  // namespace

TEST(HttpUrl, ParsesTheParts) {
  struct Case {
    const char* text;
    Url want;
  } cases[] = {
      {"http://host/a/b?x=1", {"http", "", "", "host", "", "/a/b?x=1"}},
      {"http://u:p@host:8080/x", {"http", "u", "p", "host", "8080", "/x"}},
      {"http://u@host", {"http", "u", "", "host", "", ""}},
      {"http://a@b:c@host:81/", {"http", "a@b", "c", "host", "81", "/"}},  // last "@" splits
      {"/only/path", {"http", "", "", "", "", "/only/path"}},
      {"HTTP:host/x", {"http", "", "", "host", "", "/x"}},
      {"mailto:someone@example.org", {"mailto", "someone", "", "example.org", "", ""}},
      {"proxy.local:3128", {"", "", "", "proxy.local", "3128", ""}},
      {"proxy.local", {"", "", "", "proxy.local", "", ""}},
      {"ftp://h:21/f", {"ftp", "", "", "h", "21", "/f"}},
  };
  for (const auto& c : cases) {
    Url u = parseUrl(c.text);
    EXPECT_EQ(u.scheme, c.want.scheme) << c.text;
    EXPECT_EQ(u.user, c.want.user) << c.text;
    EXPECT_EQ(u.password, c.want.password) << c.text;
    EXPECT_EQ(u.host, c.want.host) << c.text;
    EXPECT_EQ(u.port, c.want.port) << c.text;
    EXPECT_EQ(u.path, c.want.path) << c.text;
  }
}

TEST(HttpUrl, DocumentNameRule) {
  EXPECT_EQ(documentName("/dir/"), "dir");
  EXPECT_EQ(documentName(""), "document.htm");
  EXPECT_EQ(documentName("/"), "document.htm");
  EXPECT_EQ(documentName("/a/b.asp?x=1"), "b.asp");
  EXPECT_EQ(documentName("/a/b.asp?x=1/y"), "b.asp");
  EXPECT_EQ(documentName("/banner.gif"), "banner.gif");
  EXPECT_EQ(documentName("/" + std::string(300, 'n')).size(), 255u);
}

TEST(HttpBase64, StandardWithPadding) {
  EXPECT_EQ(base64Encode(""), "");
  EXPECT_EQ(base64Encode("f"), "Zg==");
  EXPECT_EQ(base64Encode("fo"), "Zm8=");
  EXPECT_EQ(base64Encode("foo"), "Zm9v");
  EXPECT_EQ(base64Encode("Aladdin:open sesame"), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(base64Encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(HttpDate, IfModifiedSinceFormat) {
  EXPECT_EQ(formatModifiedSince({2024, 3, 5, 7, 8, 9}), "Tue, 05 Mar 2024 07:08:09 GMT");
  EXPECT_EQ(formatModifiedSince({2000, 1, 1, 0, 0, 0}), "Sat, 01 Jan 2000 00:00:00 GMT");
  EXPECT_EQ(formatModifiedSince({2023, 12, 31, 23, 59, 59}), "Sun, 31 Dec 2023 23:59:59 GMT");
  EXPECT_EQ(formatModifiedSince({1999, 2, 1, 12, 0, 0}), "Mon, 01 Feb 1999 12:00:00 GMT");
}

TEST(HttpRequest, DirectGetBytes) {
  auto s = settingsFor("http://example.org/dir/");
  Target t = prepareTarget(s);
  EXPECT_EQ(t.connectHost, "example.org");
  EXPECT_EQ(t.connectPort, "80");
  EXPECT_EQ(t.documentName, "dir");
  EXPECT_EQ(buildRequestHeader(Method::Get, s, t, 0),
            "GET /dir/ HTTP/1.0\r\n"
            "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible)\r\n"
            "Host: example.org\r\n"
            "\r\n");
}

TEST(HttpRequest, NoPathGivesRootAndDefaultDocumentName) {
  auto s = settingsFor("http://example.org:8000");
  Target t = prepareTarget(s);
  EXPECT_EQ(t.requestPath, "/");
  EXPECT_EQ(t.connectPort, "8000");
  EXPECT_EQ(t.documentName, "document.htm");
  EXPECT_EQ(buildRequestHeader(Method::Get, s, t, 0).substr(0, 16), "GET / HTTP/1.0\r\n");
}

TEST(HttpRequest, EveryLineInOrder) {
  RequestSettings s = settingsFor("http://joe:secret@www.example.org:81/form.asp");
  s.proxy = "cache.local";
  s.proxyPort = "8080";
  s.sender = "me@example.org";
  s.reference = "http://ref/";
  s.noCache = true;
  s.modifiedSince = DateTimeFields{2024, 3, 5, 7, 8, 9};
  s.proxyUsername = "pu";
  s.proxyPassword = "pp";
  s.cookie = "a=1; b=2";
  s.contentRangeBegin = "100";
  Target t = prepareTarget(s);
  EXPECT_EQ(t.connectHost, "cache.local");
  EXPECT_EQ(t.connectPort, "8080");
  EXPECT_EQ(s.username, "joe");
  EXPECT_EQ(s.password, "secret");
  std::vector<std::string> commands;
  RequestHooks hooks;
  hooks.command = [&](std::string& line) { commands.push_back(line); };
  std::string req = buildRequestHeader(Method::Post, s, t, 1234, hooks);
  EXPECT_EQ(req,
            "POST http://www.example.org:81/form.asp HTTP/1.0\r\n"
            "From: me@example.org\r\n"
            "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
            "Referer: http://ref/\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "User-Agent: Mozilla/3.0 (compatible)\r\n"
            "Host: www.example.org\r\n"
            "Pragma: no-cache\r\n"
            "Content-Length: 1234\r\n"
            "If-Modified-Since: Tue, 05 Mar 2024 07:08:09 GMT\r\n"
            "Authorization: Basic am9lOnNlY3JldA==\r\n"
            "Proxy-Authorization: Basic cHU6cHA=\r\n"
            "Cookie: a=1; b=2\r\n"
            "Range: bytes=100-\r\n"
            "\r\n");
  EXPECT_EQ(commands.size(), 15u);
  EXPECT_EQ(commands.back(), "");
  // The range is one-shot.
  EXPECT_TRUE(s.contentRangeBegin.empty());
  EXPECT_EQ(buildRequestHeader(Method::Get, s, t, 0).find("Range:"), std::string::npos);
}

TEST(HttpRequest, ProxyOn8080CarriesAbsoluteUrlAndUrlHost) {
  RequestSettings s = settingsFor("http://www.example.org/a/b.asp?x=1");
  s.proxy = "proxy.local";
  s.proxyPort = "8080";
  s.agent.clear();
  s.accept.clear();
  Target t = prepareTarget(s);
  EXPECT_EQ(t.connectHost, "proxy.local");
  EXPECT_EQ(t.connectPort, "8080");
  EXPECT_EQ(t.documentName, "b.asp");
  EXPECT_EQ(buildRequestHeader(Method::Head, s, t, 0),
            "HEAD http://www.example.org/a/b.asp?x=1 HTTP/1.0\r\nHost: www.example.org\r\n\r\n");
  // A proxy value with its own port wins over ProxyPort.
  s.proxy = "proxy.local:3128";
  EXPECT_EQ(prepareTarget(s).connectPort, "3128");
}

TEST(HttpRequest, CommandHookMayEmptyALine) {
  auto s = settingsFor("http://h/");
  Target t = prepareTarget(s);
  RequestHooks hooks;
  hooks.command = [](std::string& line) {
    if (line.starts_with("Accept:")) line.clear();
  };
  std::string req = buildRequestHeader(Method::Get, s, t, 0, hooks);
  EXPECT_EQ(req, "GET / HTTP/1.0\r\n\r\nUser-Agent: Mozilla/3.0 (compatible)\r\nHost: h\r\n\r\n");
}

TEST(HttpRequest, LineBreaksInFieldsAreFound) {
  RequestSettings s = settingsFor("http://h/");
  EXPECT_TRUE(findLineBreakField(s).empty());
  s.agent = "x\r\nX-Injected: 1";
  EXPECT_EQ(findLineBreakField(s), "Agent");
  s.agent = "ok";
  s.url = "http://h/\nGET /evil";
  EXPECT_EQ(findLineBreakField(s), "URL");
  s.url = "http://h/";
  for (std::string* f : {&s.proxy, &s.cookie, &s.reference, &s.username}) {
    *f = "a\rb";
    EXPECT_FALSE(findLineBreakField(s).empty());
    f->clear();
  }
}

// --- response parser ---

TEST(HttpResponse, StatusHeadersAndBody) {
  ResponseParser p;
  Recorder r;
  std::string answer =
      "HTTP/1.1 200 OK fine\r\n"
      "Content-Type: Text/HTML; Charset=UTF-8\r\n"
      "content-length: 11\r\n"
      "Accept-Ranges:   bytes\r\n"
      "Content-Range: bytes 100-199/1000\r\n"
      "WWW-Authenticate: Basic realm=x\r\n"
      "Set-Cookie: id=42; path=/\r\n"
      "X-Other: whatever\r\n"
      "\r\n"
      "hello world";
  // Byte by byte and all at once give the same result.
  for (std::size_t step : {std::size_t{1}, std::size_t{7}, answer.size()}) {
    p.reset();
    r = Recorder{};
    EXPECT_EQ(feedAll(p, r, answer, step), ResponseParser::Outcome::More);
    EXPECT_EQ(p.statusCode(), 200);
    EXPECT_EQ(p.reasonPhrase(), "OK fine");
    EXPECT_EQ(p.contentType(), "text/html; charset=utf-8");
    EXPECT_EQ(p.contentLength(), 11);
    EXPECT_EQ(p.acceptRanges(), "bytes");
    ASSERT_TRUE(p.contentRange());
    EXPECT_EQ(p.contentRange()->first, "100");
    EXPECT_EQ(p.contentRange()->second, "199");
    ASSERT_EQ(p.authenticate().size(), 1u);
    EXPECT_EQ(p.authenticate()[0], "Basic realm=x");
    EXPECT_EQ(p.headerLines().size(), 8u);
    EXPECT_EQ(p.headerLines()[0], "HTTP/1.1 200 OK fine");
    EXPECT_EQ(r.doc, "hello world");
    EXPECT_EQ(r.events.front(), "begin");
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "data"), 8);
    EXPECT_NE(std::find(r.events.begin(), r.events.end(), "cookie:id=42; path=/"), r.events.end());
    EXPECT_EQ(p.phase(), ResponseParser::Phase::Body);
  }
}

TEST(HttpResponse, ErrorStatusStopsAtTheStatusLine) {
  ResponseParser p;
  Recorder r;
  EXPECT_EQ(feedAll(p, r, "HTTP/1.0 404 Not Here\r\nContent-Length: 5\r\n\r\nnope!"), ResponseParser::Outcome::Close);
  EXPECT_EQ(p.statusCode(), 404);
  EXPECT_EQ(p.reasonPhrase(), "Not Here");
  EXPECT_EQ(p.headerLines().size(), 1u);
  EXPECT_TRUE(r.doc.empty());
}

TEST(HttpResponse, HeaderlessHtmlIsTheBody) {
  ResponseParser p;
  Recorder r;
  std::string doc = "<html><head><title>x</title></head>\r\n<body>hi</body></html>\r\n";
  EXPECT_EQ(feedAll(p, r, doc, 5), ResponseParser::Outcome::More);
  EXPECT_EQ(p.statusCode(), 0);
  EXPECT_EQ(p.contentType(), "text/html");
  EXPECT_EQ(r.doc, doc);
  // Without any line end: the close delivers it.
  p.reset();
  r = Recorder{};
  EXPECT_EQ(feedAll(p, r, "<HTML>short"), ResponseParser::Outcome::More);
  EXPECT_TRUE(r.doc.empty());
  EXPECT_EQ(p.finish(r), ResponseParser::Outcome::More);
  EXPECT_EQ(r.doc, "<HTML>short");
}

TEST(HttpResponse, LfOnlyLinesAndLocation) {
  ResponseParser p;
  Recorder r;
  EXPECT_EQ(feedAll(p, r, "HTTP/1.0 302 Found\nLocation: /x\n\nbody of redirect"), ResponseParser::Outcome::Redirect);
  EXPECT_TRUE(p.hasLocation());
  EXPECT_EQ(p.locationValue(), "/x");
  EXPECT_TRUE(r.doc.empty());
  EXPECT_EQ(r.events.back(), "end");
}

TEST(HttpResponse, BadContentLengthIsIgnored) {
  for (const char* v : {"abc", "-5", "12x", "", "99999999999999999999999"}) {
    ResponseParser p;
    Recorder r;
    feedAll(p, r, std::string("HTTP/1.0 200 OK\r\nContent-Length: ") + v + "\r\n\r\n");
    EXPECT_EQ(p.contentLength(), -1) << v;
  }
}

TEST(HttpResponse, LimitsEndTheRequest) {
  {  // one line longer than the 8192-byte buffer
    ResponseParser p;
    Recorder r;
    EXPECT_EQ(feedAll(p, r, "HTTP/1.0 200 OK\r\nX: " + std::string(9000, 'a') + "\r\n\r\n"),
              ResponseParser::Outcome::Failed);
    EXPECT_EQ(p.error(), err_line_too_long);
    EXPECT_EQ(p.errorText(), "HTTP line too long");
  }
  {  // a header block over 64 KiB in fewer than 100 lines
    ResponseParser p;
    Recorder r;
    std::string block = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 70; ++i) block += "X-Fill: " + std::string(1000, 'b') + "\r\n";
    EXPECT_EQ(feedAll(p, r, block, 3000), ResponseParser::Outcome::Failed);
    EXPECT_EQ(p.error(), err_header_too_large);
  }
  {  // more than 100 header lines
    ResponseParser p;
    Recorder r;
    std::string block = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 150; ++i) block += "X: 1\r\n";
    EXPECT_EQ(feedAll(p, r, block), ResponseParser::Outcome::Failed);
    EXPECT_EQ(p.error(), err_header_too_large);
    EXPECT_EQ(p.headerLines().size(), 101u);
  }
  {  // exactly 100 lines are fine
    ResponseParser p;
    Recorder r;
    std::string block = "HTTP/1.0 200 OK\r\n";
    for (int i = 0; i < 99; ++i) block += "X: 1\r\n";
    EXPECT_EQ(feedAll(p, r, block + "\r\nb"), ResponseParser::Outcome::More);
    EXPECT_EQ(r.doc, "b");
  }
}

TEST(HttpResponse, NonNumericStatusFails) {
  ResponseParser p;
  Recorder r;
  EXPECT_EQ(feedAll(p, r, "HTTP/1.0 2x0 What\r\n\r\n"), ResponseParser::Outcome::Failed);
  EXPECT_EQ(p.error(), err_bad_status_line);
}

TEST(HttpResponse, HaltFromACallbackStopsProcessing) {
  ResponseParser p;
  Recorder r;
  r.onHeaderData = [&] { p.halt(); };
  EXPECT_EQ(feedAll(p, r, "HTTP/1.0 200 OK\r\nA: 1\r\nB: 2\r\n\r\nbody"), ResponseParser::Outcome::Halted);
  EXPECT_EQ(p.headerLines().size(), 1u);
  EXPECT_TRUE(r.doc.empty());
}

// --- redirects ---

TEST(HttpRedirect, DirectRules) {
  auto s = settingsFor("http://a.example:8080/dir/page.asp?q=1");
  Target t = prepareTarget(s);
  {  // an absolute path stays on the same host and port
    Target n = t;
    ASSERT_TRUE(applyRedirect(n, "/x"));
    EXPECT_EQ(n.connectHost, "a.example");
    EXPECT_EQ(n.connectPort, "8080");
    EXPECT_EQ(n.hostHeader, "a.example");
    EXPECT_EQ(n.requestPath, "/x");
    EXPECT_EQ(n.location, "http://a.example:8080/x");
  }
  {  // another server: its host, its port or 80
    Target n = t;
    ASSERT_TRUE(applyRedirect(n, "http://b.example/y/z.htm"));
    EXPECT_EQ(n.connectHost, "b.example");
    EXPECT_EQ(n.connectPort, "80");
    EXPECT_EQ(n.hostHeader, "b.example");
    EXPECT_EQ(n.requestPath, "/y/z.htm");
    EXPECT_EQ(n.location, "http://b.example/y/z.htm");
    ASSERT_TRUE(applyRedirect(n, "http://c.example:9000"));
    EXPECT_EQ(n.connectPort, "9000");
    EXPECT_EQ(n.requestPath, "/");
  }
  {  // a relative value resolves against the current directory
    Target n = t;
    ASSERT_TRUE(applyRedirect(n, "other.htm"));
    EXPECT_EQ(n.requestPath, "/dir/other.htm");
    EXPECT_EQ(n.connectHost, "a.example");
  }
  {  // control characters would split the next request: refused
    Target n = t;
    EXPECT_FALSE(applyRedirect(n, "/x\rX-Injected: 1"));
    EXPECT_FALSE(applyRedirect(n, ""));
  }
}

TEST(HttpRedirect, ThroughAProxy) {
  RequestSettings s = settingsFor("http://www.example.org/a/b");
  s.proxy = "proxy.local";
  s.proxyPort = "8080";
  Target t = prepareTarget(s);
  Target n = t;
  ASSERT_TRUE(applyRedirect(n, "/c"));
  EXPECT_EQ(n.connectHost, "proxy.local");
  EXPECT_EQ(n.connectPort, "8080");
  EXPECT_EQ(n.requestPath, "http://www.example.org/c");
  EXPECT_EQ(n.location, "http://www.example.org/c");
  ASSERT_TRUE(applyRedirect(n, "http://other.example:81/d"));
  EXPECT_EQ(n.connectHost, "proxy.local");
  EXPECT_EQ(n.connectPort, "8080");
  EXPECT_EQ(n.hostHeader, "other.example");
  EXPECT_EQ(n.requestPath, "http://other.example:81/d");
  EXPECT_EQ(buildRequestHeader(Method::Get, s, n, 0).substr(0, 48),
            "GET http://other.example:81/d HTTP/1.0\r\nAccept: ");
}
