#include "jobs/FleetRecord.h"

#include <gtest/gtest.h>

namespace {

TEST(FleetRecord, JsonStringsEscapeWhatJsonNeedsAndKeepEveryByte) {
    const struct {
        std::string Bytes;
        std::string Json;
    } cases[] = {
        {"a.prn", "\"a.prn\""},
        {"say \"hi\"\\now", "\"say \\\"hi\\\"\\\\now\""},
        {std::string("\n\r\t\x01\x1f\x7f", 6), "\"\\n\\r\\t\\u0001\\u001f\\u007f\""},
        {std::string("\0x", 2), "\"\\u0000x\""},
        // Well-formed UTF-8 stays as it is.
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        // Each byte that is not: a Latin-1 name, a cut sequence, an overlong form, a surrogate,
        // beyond U+10FFFF.
        {"caf\xe9.prn", "\"caf\\udce9.prn\""},
        {"\xe2\x82", "\"\\udce2\\udc82\""},
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},
        {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonString(c.Bytes), c.Json) << c.Json;
}

TEST(FleetRecord, TimesAreUtcWithMilliseconds) {
    const auto moment =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1234567890123));
    EXPECT_EQ(IsoUtcTime(moment), "2009-02-13T23:31:30.123Z");
    EXPECT_EQ(IsoUtcTime(std::chrono::system_clock::time_point()), "1970-01-01T00:00:00.000Z");
}

TEST(FleetRecord, ResultLineNamesEveryField) {
    TFleetResult result;
    result.Destination = "IP:192.0.2.10";
    result.Job = TJobSpec::Macro("5");
    result.Grade = TJobGrade::Printed;
    result.Outcome.Pages = 2;
    result.Started = true;
    result.Bytes = 40;
    result.Sha256 = "ab";
    result.Time = std::chrono::milliseconds(1500);
    EXPECT_EQ(FleetResultJson(result),
              "{\"time\":\"1970-01-01T00:00:00.000Z\",\"destination\":\"IP:192.0.2.10\","
              "\"file\":null,\"macro\":\"5\",\"size\":null,\"bytes\":40,\"sha256\":\"ab\","
              "\"grade\":\"printed\",\"sent\":true,\"seconds\":1.500,\"error\":null,"
              "\"detail\":null,\"pages\":2,\"job_id\":null}");
}

} // namespace
