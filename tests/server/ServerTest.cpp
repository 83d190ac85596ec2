// The services stand-in over real loopback HTTP: statistics decoding and storage, refusals,
// static files and path safety, IP echo and geolocation, fault switches, and the command line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "server/Server.h"
#include "server/Text.h"
#include "tests/server/ServerFixture.h"
#include "wire/Events.h"
#include "wire/Wire.h"

namespace {

using namespace server_test;

// Drives a server running inside the test process over loopback HTTP, then looks at its state
// directly through server_, so both the answer and its side effects (stored events, log lines,
// recorded requests) are checked. Event bodies are encrypted with kKey, the same key the fixture
// hands the server, so a body made with another key must be refused. Tests of the command line run
// the built executable as a child process instead and judge it by its output and, in some, its
// exit status.
class ServerTest : public StandInTest {
protected:
    void SetUp() override {
        // The base call comes first because it starts the server and fills port_, which is -1
        // until then.
        StandInTest::SetUp();
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    }
    httplib::Result PostEvent(const std::string& body) { return client_->Post("/stat.php", body, "application/json"); }

    // Held by pointer because the client takes its port at construction, and the port is known
    // only once the server has started.
    std::unique_ptr<httplib::Client> client_;
};

TEST_F(ServerTest, PostedEventIsDecodedStoredAndAnswered) {
    // The text is UTF-8 outside ASCII, to show it survives encryption and storage. The letter d is
    // written \x64 because a hex escape swallows every hex digit after it: \x96d would be read as
    // one escape.
    const std::string olay = "Admob \xC3\x96\x64\xC3\xBCll\xC3\xBC reklam istegi";
    const std::string body = wire::Encrypt(Record(olay).dump(), kKey);
    auto res = PostEvent(body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "OK");

    auto events = server_.Events();
    ASSERT_EQ(events.size(), 1u);
    const auto& e = events[0];
    EXPECT_EQ(e.rawBody, body);
    EXPECT_EQ(e.remoteAddr, "127.0.0.1");
    EXPECT_EQ(e.Field("olay"), olay);
    // The loop below indexes by position, so a wrong count has to end the test here. It then fixes
    // the order of the fields as well as their names.
    ASSERT_EQ(e.fields.size(), 32u);
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(e.fields[i].first, wire::TelemetryFieldNames()[i]);
    EXPECT_EQ(e.Field("cihaz_tarih"), "v_cihaz_tarih");

    // The row is on disk: a second store opened on the file sees it.
    std::string error;
    // Opened while the server is still running, so the row must be visible without waiting for
    // Stop.
    auto store = services::EventStore::Open((dir_ / "events.db").string(), &error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->Count(), 1u);
}

TEST_F(ServerTest, UndecodableBodiesGet400ALogLineAndNothingStored) {
    auto record = Record("x");
    auto missing = record;
    missing.erase("ip");
    // An ordered object appends new keys, so the known fields keep their places and only the
    // surplus one is wrong.
    auto extra = record;
    extra["fazla"] = "1";
    // Inserting tarih first puts it ahead of ulke, with the full set of keys still present.
    nlohmann::ordered_json reordered = nlohmann::ordered_json::object();
    reordered["tarih"] = "";
    for (auto it = record.begin(); it != record.end(); ++it)
        if (it.key() != "tarih") reordered[it.key()] = it.value();
    // Assigning to an existing key keeps its position, so the value's type is the only thing
    // wrong.
    auto number = record;
    number["oturum"] = 3;
    // The cases fail at successive stages: Base64 (the exclamation mark is outside its alphabet),
    // decryption, JSON parsing, the object's shape, its keys, and the type of a value.
    const std::pair<std::string, std::string> cases[] = {
        {"not base64", "garbage!"},
        {"wrong key", wire::Encrypt(record.dump(), "ffffffffffffffffffffffffffffffff")},
        {"not json", wire::Encrypt("hello", kKey)},
        {"array", wire::Encrypt("[1,2]", kKey)},
        {"missing key", wire::Encrypt(missing.dump(), kKey)},
        {"extra key", wire::Encrypt(extra.dump(), kKey)},
        {"keys out of order", wire::Encrypt(reordered.dump(), kKey)},
        {"number value", wire::Encrypt(number.dump(), kKey)},
        {"bad utf-8", wire::Encrypt("{\"ulke\":\"\xff\"}", kKey)},
        {"empty", ""}};
    for (const auto& [name, body] : cases) {
        auto res = PostEvent(body);
        ASSERT_TRUE(res) << name;
        EXPECT_EQ(res->status, 400) << name;
    }
    // All the bodies went to the same server, so a zero here covers every case at once.
    EXPECT_EQ(server_.EventCount(), 0u);
    EXPECT_TRUE(Logged("stat.php: rejected"));
    EXPECT_TRUE(Logged("body is not Base64"));
    // Positions in the message count from one: in the reordered record the first key is tarih,
    // where ulke belongs.
    EXPECT_TRUE(Logged("key 1 is not \"ulke\""));
}

TEST_F(ServerTest, ServesDataFilesAndNothingOutsideTheFolder) {
    auto ok = client_->Get("/adManager.txt");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "{\"com.sinkhole.game\":{}}");
    auto media = client_->Get("/media/clip.bin");
    ASSERT_TRUE(media);
    EXPECT_EQ(media->body, std::string("\x00\x01\x02\x03", 4));

    // The link sits inside the data folder but points to its parent, so /link/secret.txt leaves
    // the folder without any dot segments in the request.
    fs::create_directory_symlink(dir_, data_ / "link");
    for (const std::string& path :
         std::initializer_list<std::string>{"/missing.txt", "/media", "/../secret.txt", "/media/../../secret.txt",
                                            "/%2e%2e/secret.txt", "/link/secret.txt"}) {
        auto res = client_->Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 404) << path;
        EXPECT_EQ(res->body.find("outside"), std::string::npos) << path;
    }
}

TEST_F(ServerTest, EchoesTheCallerAndAnswersGeolocationFromItsTable) {
    auto ip = client_->Get("/ip?format=text");
    ASSERT_TRUE(ip);
    EXPECT_EQ(ip->body, "127.0.0.1");

    auto known = client_->Get("/geo/85.105.1.2/json");
    ASSERT_TRUE(known);
    auto doc = nlohmann::json::parse(known->body);
    EXPECT_EQ(doc["country"], "TR");
    EXPECT_EQ(doc["region"], "Istanbul");
    EXPECT_EQ(doc["city"], "Besiktas");
    // The entry in geo.json has no ip member, so the server must add the address that was looked
    // up.
    EXPECT_EQ(doc["ip"], "85.105.1.2");

    // This address is not among the table's answers, so the default entry applies.
    auto other = nlohmann::json::parse(client_->Get("/geo/10.0.0.1/json")->body);
    EXPECT_EQ(other["country"], "DE");
    EXPECT_EQ(other["timezone"], "Europe/Berlin");
}

TEST_F(ServerTest, FaultsFromApiAdminPathAndFile) {
    services::Fault status;
    status.status = 503;
    status.times = 1;
    server_.SetFault("/adManager.txt", status);
    EXPECT_EQ(client_->Get("/adManager.txt")->status, 503);
    EXPECT_EQ(client_->Get("/adManager.txt")->status, 200);  // spent after one use

    auto set = client_->Post("/_faults", R"({"/media/*": {"malformed": true}})", "application/json");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    auto malformed = client_->Get("/media/clip.bin");
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->status, 200);
    // A malformed fault leaves the status at 200 and spoils only the body.
    EXPECT_NE(malformed->body, std::string("\x00\x01\x02\x03", 4));
    // Valid JSON, but an array rather than an object of paths.
    EXPECT_EQ(client_->Post("/_faults", "[1]", "application/json")->status, 400);
    EXPECT_EQ(client_->Delete("/_faults")->status, 200);
    EXPECT_EQ(client_->Get("/media/clip.bin")->body, std::string("\x00\x01\x02\x03", 4));

    // The file takes effect on the next request and stops applying once removed, with no restart
    // in between.
    WriteFile(data_ / "faults.json", R"({"/ip": {"status": 502}})");
    EXPECT_EQ(client_->Get("/ip?format=text")->status, 502);
    fs::remove(data_ / "faults.json");
    EXPECT_EQ(client_->Get("/ip?format=text")->status, 200);

    // The members are filled by position, so this line depends on their order in Fault.
    server_.SetFault("/adManager.txt", services::Fault{0, 0, true, false, false, -1});
    EXPECT_FALSE(client_->Get("/adManager.txt"));  // reset: no answer at all
}

TEST_F(ServerTest, RecordsRequestsWithTheirQuery) {
    client_->Get("/ip?format=text");
    client_->Get("/adManager.txt");
    auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/ip");
    EXPECT_EQ(requests[0].query, "format=text");
    EXPECT_EQ(server_.RequestCount("/adManager.txt"), 1u);
}

// Reads until end of file before closing the pipe, and returns an empty string if the command
// cannot be started. Standard error is not captured.
std::string RunCapture(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
    return out;
}

TEST_F(ServerTest, EventsCommandPrintsStoredEventsAsJsonAndCsv) {
    ASSERT_EQ(PostEvent(wire::Encrypt(Record(wire::EventText(wire::Event::WinPanelOpened)).dump(), kKey))->status, 200);
    ASSERT_EQ(PostEvent(wire::Encrypt(Record("a,\"b\"").dump(), kKey))->status, 200);
    const std::string db = (dir_ / "events.db").string();

    std::stringstream json(RunCapture(std::string(SERVICES_EXE) + " events --db " + db));
    std::string line;
    std::vector<nlohmann::ordered_json> lines;
    while (std::getline(json, line)) lines.push_back(nlohmann::ordered_json::parse(line));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["fields"]["olay"], wire::EventText(wire::Event::WinPanelOpened));
    // An ordered object keeps the printed order, so begin() is the first field written; plain json
    // would sort the keys.
    EXPECT_EQ(lines[0]["fields"].begin().key(), "ulke");

    std::string csv = RunCapture(std::string(SERVICES_EXE) + " events --db " + db + " --format csv");
    EXPECT_EQ(csv.rfind("id,received,remote,ulke,tarih,", 0), 0u) << csv;
    // CSV quoting wraps the value and doubles its inner quotes: a,"b" becomes "a,""b""".
    EXPECT_NE(csv.find("\"a,\"\"b\"\"\""), std::string::npos) << csv;

    std::string later = RunCapture(std::string(SERVICES_EXE) + " events --db " + db + " --since 2999-01-01T00:00:00");
    EXPECT_EQ(later, "");
}

TEST(ServeCommand, PrintsItsPortAndServes) {
    fs::path data = fs::temp_directory_path() / ("sinkhole-serve-" + std::to_string(::getpid()));
    WriteFile(data / "hello.txt", "hi");
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(pipeFd[1], 1);
        ::close(pipeFd[0]);
        std::string db = (data / "e.db").string(), dir = data.string();
        ::execl(SERVICES_EXE, SERVICES_EXE, "serve", "--port", "0", "--data", dir.c_str(), "--db", db.c_str(), "--key",
                kKey.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    // Reading one byte at a time stops exactly at the newline. The parent has closed its own write
    // end, so if the child exits early the read returns 0 instead of blocking.
    std::string first;
    char c;
    while (::read(pipeFd[0], &c, 1) == 1 && c != '\n') first.push_back(c);
    ASSERT_EQ(first.rfind("listening on 127.0.0.1:", 0), 0u) << first;
    // Port 0 lets the system choose, so the real number is taken from after the last colon.
    int port = std::stoi(first.substr(first.rfind(':') + 1));
    httplib::Client client("127.0.0.1", port);
    auto res = client.Get("/hello.txt");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "hi");
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // SIGTERM must lead to an ordinary exit with code 0; a process killed by the signal makes
    // WIFEXITED false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(pipeFd[0]);
    fs::remove_all(data);
}

}  // namespace

namespace {

TEST(ServicesCommandLine, RefusesPortsAndTimesThatAreNotWholeAndInRange) {
    const std::string exe = SERVICES_EXE;
    // The quotes around ' 80' carry the leading space through the shell. A plain floating-point
    // parser would accept nan, inf and 1e3, and 2020-02-31 has the right form but names no real
    // day.
    const std::pair<std::string, std::string> cases[] = {
        {"serve --port 99999 --key k", "bad --port"},
        {"serve --port 12ab --key k", "bad --port"},
        {"serve --port -1 --key k", "bad --port"},
        {"serve --port ' 80' --key k", "bad --port"},
        {"events --db /nonexistent.db --since nan", "bad --since"},
        {"events --db /nonexistent.db --since inf", "bad --since"},
        {"events --db /nonexistent.db --since 1e3", "bad --since"},
        {"events --db /nonexistent.db --since 2020-01-01junk", "bad --since"},
        {"events --db /nonexistent.db --since 2020-02-31", "bad --since"},
        {"events --db /nonexistent.db --since 2020-01-01T25:00:00", "bad --since"}};
    for (const auto& [args, expected] : cases) {
        // Joins standard error to the pipe so the message is found on either stream.
        FILE* p = ::popen((exe + " " + args + " 2>&1").c_str(), "r");
        ASSERT_TRUE(p);
        std::string out;
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        const int status = ::pclose(p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args << ": " << out;
        EXPECT_NE(out.find(expected), std::string::npos) << args << ": " << out;
        EXPECT_EQ(out.find("listening"), std::string::npos) << args;
    }
    EXPECT_EQ(services::ParseTimeArgument("1700000000.5"), 1700000000.5);
    // Dates are read as UTC: 19782 days of 86400 seconds plus 43200 for noon gives 1709208000, on
    // a leap day.
    EXPECT_EQ(services::ParseTimeArgument("2024-02-29T12:00:00"), 1709208000.0);
}

}  // namespace
