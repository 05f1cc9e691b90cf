// The exact bytes of each request, captured by a loopback server of our own.
#include "ScriptedServer.h"
#include "TempDir.h"
#include "TestClient.h"

#include <gtest/gtest.h>

#include <functional>

using namespace std::string_literals;

namespace {

const std::string Accept1 = "Accept: www/source, text/html, video/mpeg, image/jpeg, image/x-tiff\r\n";
const std::string Accept2 = "Accept: image/x-rgb, image/x-xbm, image/gif, */*, application/postscript\r\n";
const std::string FormType = "Content-type: application/x-www-form-urlencoded\r\n";
const std::string InfoLines =
    "User-Agent: Tarnwell/1.0\r\n"
    "From: user@example.org\r\n"
    "Cookie: a=1; b=2\r\n"
    "Referer: http://ref.test/\r\n"
    "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n";

const ScriptedServer::Reply Ok = ScriptedServer::Send("HTTP/1.0 200 OK\r\n\r\nok");

void FillInfo(THeaderInfo& info) {
  info.LocalProgram = "Tarnwell/1.0";
  info.LocalMailAddress = "user@example.org";
  info.Cookie = "a=1; b=2";
  info.Referer = "http://ref.test/";
  info.UserId = "Aladdin";
  info.Password = "open sesame";
}

struct Op {
  const char* name;
  std::string method;
  std::function<void(THttpClient&, const std::string& url)> call;
  std::string extraLines;  // after the Content-type line
  std::string body;
};

struct Row {
  std::string name;
  Op op;
  bool proxy;
  bool info;
};

class RequestBytesTest : public testing::TestWithParam<Row> {};

TEST_P(RequestBytesTest, SendsExactly) {
  const Row& row = GetParam();
  ScriptedServer server({Ok});
  TestClient client;
  std::string url = server.Url("/dir/page?x=1");
  std::string host = "127.0.0.1";
  if (row.proxy) {
    // The proxy is our server; the origin's name is never looked up.
    client.Proxy = "127.0.0.1";
    client.ProxyPort = server.Port();
    url = "http://origin.test/dir/page?x=1";
    host = "origin.test";
  }
  if (row.info) FillInfo(client.HeaderInfo);
  row.op.call(client, url);
  server.Join();

  const std::string expected = row.op.method + (row.proxy ? url : "/dir/page?x=1") + " HTTP/1.0\r\n" +
                               (row.proxy ? "Proxy-Connection: Keep-Alive\r\n" : "") + "Host: " + host + "\r\n" +
                               Accept1 + Accept2 + (row.info ? InfoLines : "") + FormType + row.op.extraLines +
                               "\r\n" + row.op.body;
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0], expected);
  EXPECT_EQ(client.Body, "ok");
  EXPECT_FALSE(client.Connected);
}

std::vector<Row> Rows() {
  const std::vector<Op> main = {
      {"Get", "GET ", [](THttpClient& c, const std::string& u) { c.Get(u); }, "", ""},
      {"Post", "POST ", [](THttpClient& c, const std::string& u) { c.Post(u, "a b&c"); }, "Content-Length: 7\r\n",
       "a+b%26c"},
      {"Put", "PUT ", [](THttpClient& c, const std::string& u) { c.Put(u, "raw\0data"s); }, "Content-Length: 8\r\n",
       "raw\0data"s},
      {"Head", "HEAD ", [](THttpClient& c, const std::string& u) { c.Head(u); }, "", ""},
      {"Copy", "COPY ", [](THttpClient& c, const std::string& u) { c.Copy(u, "/copy/target"); },
       "URI-header: /copy/target\r\n", ""},
      {"Link", "LINK ", [](THttpClient& c, const std::string& u) { c.Link(u, "http://t.test/y"); },
       "Link: http://t.test/y\r\n", ""},
  };
  const std::vector<Op> others = {
      {"Options", "OPTIONS ", [](THttpClient& c, const std::string& u) { c.Options(u); }, "", ""},
      {"Delete", "DELETE ", [](THttpClient& c, const std::string& u) { c.Delete(u); }, "", ""},
      {"Patch", "PATCH ", [](THttpClient& c, const std::string& u) { c.Patch(u, "p=1 2"); },
       "Content-Length: 5\r\n", "p=1 2"},
      {"Trace", "TRACE ", [](THttpClient& c, const std::string& u) { c.Trace(u, ""); }, "Content-Length: 0\r\n",
       ""},
      {"Move", "MOVE ", [](THttpClient& c, const std::string& u) { c.Move(u, "/to"); }, "URI-header: /to\r\n", ""},
      {"Unlink", "UNLINK ", [](THttpClient& c, const std::string& u) { c.Unlink(u, "/l"); }, "Link: /l\r\n", ""},
  };
  std::vector<Row> rows;
  for (const Op& op : main) {
    for (const bool proxy : {false, true}) {
      for (const bool info : {false, true}) {
        rows.push_back({std::string(op.name) + (proxy ? "ViaProxy" : "") + (info ? "WithInfo" : ""), op, proxy, info});
      }
    }
  }
  for (const Op& op : others) rows.push_back({op.name, op, false, false});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Http, RequestBytesTest, testing::ValuesIn(Rows()),
                         [](const auto& info) { return info.param.name; });

TEST(HttpRequestBytes, PlainGetLineByLine) {
  ScriptedServer server({Ok});
  TestClient client;
  client.Get(server.Url("/index.html"));
  server.Join();
  EXPECT_EQ(server.Requests().at(0),
            "GET /index.html HTTP/1.0\r\n"
            "Host: 127.0.0.1\r\n"
            "Accept: www/source, text/html, video/mpeg, image/jpeg, image/x-tiff\r\n"
            "Accept: image/x-rgb, image/x-xbm, image/gif, */*, application/postscript\r\n"
            "Content-type: application/x-www-form-urlencoded\r\n"
            "\r\n");
}

TEST(HttpRequestBytes, LongCredentialsStayOnOneLine) {
  ScriptedServer server({Ok});
  TestClient client;
  client.HeaderInfo.UserId = std::string(40, 'u');
  client.HeaderInfo.Password = std::string(40, 'p');
  client.Get(server.Url("/"));
  server.Join();
  // Base64 of 40 "u", ":" and 40 "p": 81 bytes in 108 characters, on one line.
  EXPECT_NE(server.Requests().at(0).find(
                "\r\nAuthorization: Basic dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dXV1dTpwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBwcHBw\r\n"),
            std::string::npos);
}

TEST(HttpRequestBytes, UserIdWithoutPasswordSendsNoAuthorization) {
  ScriptedServer server({Ok});
  TestClient client;
  client.HeaderInfo.UserId = "only";
  client.Get(server.Url("/"));
  server.Join();
  EXPECT_EQ(server.Requests().at(0).find("Authorization"), std::string::npos);
}

TEST(HttpRequestSplitting, RawBytesOfTheUrlArePercentEncodedInTheRequestLine) {
  ScriptedServer server({Ok});
  TestClient client;
  client.Get(server.Url("/a b\r\nX-Injected: 1\0\x01\x7F\xE9%41"s));
  server.Join();
  const std::string request = server.Requests().at(0);
  EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET /a%20b%0D%0AX-Injected:%201%00%01%7F%E9%41 HTTP/1.0");
  EXPECT_EQ(request.find("\r\nX-Injected"), std::string::npos);
}

TEST(HttpRequestSplitting, HostAndHeaderValuesCannotAddLines) {
  ScriptedServer server({Ok});
  TestClient client;
  client.Proxy = "127.0.0.1";
  client.ProxyPort = server.Port();
  client.HeaderInfo.Cookie = "c=1\r\nX-Cookie: 2";
  client.HeaderInfo.LocalProgram = "agent\nX-Agent: 3";
  client.HeaderInfo.Referer = "http://r/\r\nX-Referer: 4";
  client.Get("http://evil\r\nX-Host=1/p");
  server.Join();
  const std::string request = server.Requests().at(0);
  EXPECT_NE(request.find("GET http://evil%0D%0AX-Host=1/p HTTP/1.0\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nHost: evil%0D%0AX-Host=1\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nCookie: c=1%0D%0AX-Cookie: 2\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nUser-Agent: agent%0AX-Agent: 3\r\n"), std::string::npos);
  EXPECT_NE(request.find("\r\nReferer: http://r/%0D%0AX-Referer:%204\r\n"), std::string::npos);
  for (const char* name : {"\nX-Host", "\nX-Cookie", "\nX-Agent", "\nX-Referer"}) {
    EXPECT_EQ(request.find(name), std::string::npos) << name;
  }
}

TEST(HttpRequestBody, LargeBodyWithNulBytesArrivesWhole) {
  std::string data(200000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 256);
  ScriptedServer server({Ok});
  TestClient client;
  client.Put(server.Url("/up"), data);
  server.Join();
  const std::string request = server.Requests().at(0);
  EXPECT_NE(request.find("\r\nContent-Length: 200000\r\n"), std::string::npos);
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), data);
}

TEST(HttpRequestBody, FileModeSendsTheNamedFile) {
  TempDir dir;
  std::string data(70000, 'x');
  data[3] = '\0';
  dir.WriteFile("send.bin", data);
  ScriptedServer server({Ok});
  TestClient client;
  client.OutputFileMode = true;
  client.Header = dir.File("head.txt");
  client.Post(server.Url("/up"), dir.File("send.bin"));
  server.Join();
  const std::string request = server.Requests().at(0);
  EXPECT_NE(request.find("\r\nContent-Length: 70000\r\n"), std::string::npos);
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), data);
  EXPECT_EQ(client.BytesSent, 70000);
}

TEST(HttpRequestBody, MissingSendFileFailsBeforeConnecting) {
  TempDir dir;
  ScriptedServer server({});
  TestClient client;
  client.OutputFileMode = true;
  int connects = 0;
  client.OnConnect = [&](TComponent*) { ++connects; };
  EXPECT_THROW(client.Put(server.Url("/up"), dir.File("missing.bin")), EFOpenError);
  EXPECT_EQ(connects, 0);
}

}  // namespace
