// URLs as text: what is taken, their parts, and resolving.
#include "tests/corefoundation/url_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using test::Held;
using test::string;
using test::textOf;
using test::textOfOwned;
using test::url;

TEST(CFURLTest, KeepsItsTextAsGiven) {
  for (const char* const text : {"http://user:pw@host:80/a/b;c?q=1#f", "file:///", "mailto:a@b", "a/../b", "?q", "#f",
                                 "//host/x", "urn:x:y", "http://[::1]:8080/", "HTTP://Host/%7e", "file:////a//b"}) {
    const auto base = url("http://base/");
    const auto made = url(text, base.get());
    ASSERT_TRUE(made) << text;
    EXPECT_EQ(textOf(made.get()), text);
  }
}

TEST(CFURLTest, RefusesTextThatIsNoURLReference) {
  const auto base = url("http://base/");
  for (const std::string& text :
       std::vector<std::string>{"http://h/a b", "http://h/a\nb", "http://h/%", "http://h/%2", "http://h/%zz",
                                "http://h/\xC3\xA9", "a\\b", "http://h/<x>", "http://h/a|b", "a#b#c", "http://[::1/",
                                "http://h:port/", "1a:b", ":x", std::string("a\0b", 3)}) {
    EXPECT_FALSE(url(text, base.get())) << text;
  }
}

TEST(CFURLTest, TakesAnEmptyTextOnlyWithABase) {
  EXPECT_FALSE(url(""));
  const auto base = url("http://h/a?q");
  const auto made = url("", base.get());
  ASSERT_TRUE(made);
  EXPECT_EQ(textOf(made.get()), "");
  EXPECT_EQ(textOfOwned(CFURLCopyAbsoluteURL(made.get())), "http://h/a?q");
}

TEST(CFURLTest, RefusesWhatIsNoStringOrNoURL) {
  EXPECT_EQ(CFURLCreateWithString(kCFAllocatorDefault, nullptr, nullptr), nullptr);
  EXPECT_EQ(CFURLCreateWithString(kCFAllocatorDefault, CFSTR("a"), reinterpret_cast<CFURLRef>(CFSTR("b"))), nullptr);
  EXPECT_EQ(CFURLCreateWithBytes(kCFAllocatorDefault, nullptr, 0, kCFStringEncodingUTF8, nullptr), nullptr);
  const auto* bytes = reinterpret_cast<const UInt8*>("a\xFFz");
  EXPECT_EQ(CFURLCreateWithBytes(kCFAllocatorDefault, bytes, 3, kCFStringEncodingUTF8, nullptr), nullptr);
  EXPECT_EQ(CFURLCreateWithBytes(kCFAllocatorDefault, bytes, -1, kCFStringEncodingUTF8, nullptr), nullptr);
  const Held<CFURLRef> made(CFURLCreateWithBytes(kCFAllocatorDefault, bytes, 1, kCFStringEncodingUTF8, nullptr));
  EXPECT_EQ(textOf(made.get()), "a");
}

struct Parts {
  const char* text;
  bool decomposes;
  const char* scheme;
  const char* netLocation;
  const char* host;
  int port;
  const char* user;
  const char* password;
  const char* path;
  const char* query;
  const char* fragment;
  const char* rest;
};

constexpr const char* kNone = "(null)";

void PrintTo(const Parts& parts, std::ostream* out) { *out << parts.text; }

class CFURLPartsTest : public testing::TestWithParam<Parts> {};

TEST_P(CFURLPartsTest, AreFound) {
  const Parts& expected = GetParam();
  const auto made = url(expected.text);
  ASSERT_TRUE(made) << expected.text;
  EXPECT_EQ(CFURLCanBeDecomposed(made.get()) != 0, expected.decomposes);
  EXPECT_EQ(textOfOwned(CFURLCopyScheme(made.get())), expected.scheme);
  EXPECT_EQ(textOfOwned(CFURLCopyNetLocation(made.get())), expected.netLocation);
  EXPECT_EQ(textOfOwned(CFURLCopyHostName(made.get())), expected.host);
  EXPECT_EQ(CFURLGetPortNumber(made.get()), expected.port);
  EXPECT_EQ(textOfOwned(CFURLCopyUserName(made.get())), expected.user);
  EXPECT_EQ(textOfOwned(CFURLCopyPassword(made.get())), expected.password);
  EXPECT_EQ(textOfOwned(CFURLCopyPath(made.get())), expected.path);
  EXPECT_EQ(textOfOwned(CFURLCopyQueryString(made.get(), nullptr)), expected.query);
  EXPECT_EQ(textOfOwned(CFURLCopyFragment(made.get(), nullptr)), expected.fragment);
  EXPECT_EQ(textOfOwned(CFURLCopyResourceSpecifier(made.get())), expected.rest);
}

INSTANTIATE_TEST_SUITE_P(
    OfEveryShape, CFURLPartsTest,
    testing::Values(
        Parts{"http://us%40r:p%3Aw@h.example:8080/a/b%20c/?x=%31&y#frag%20", true, "http",
              "us%40r:p%3Aw@h.example:8080", "h.example", 8080, "us@r", "p:w", "/a/b%20c/", "x=%31&y", "frag%20",
              "?x=%31&y#frag%20"},
        Parts{"http://h", true, "http", "h", "h", -1, kNone, kNone, "", kNone, kNone, kNone},
        Parts{"http://h?", true, "http", "h", "h", -1, kNone, kNone, "", "", kNone, "?"},
        Parts{"http://u@h:/#", true, "http", "u@h:", "h", -1, "u", kNone, "/", kNone, "", "#"},
        Parts{"http://:pw@h:99999/", true, "http", ":pw@h:99999", "h", -1, "", "pw", "/", kNone, kNone, kNone},
        Parts{"nfs://[fe80::1]:2049/x", true, "nfs", "[fe80::1]:2049", "fe80::1", 2049, kNone, kNone, "/x", kNone,
              kNone, kNone},
        Parts{"http://[::1]/", true, "http", "[::1]", "::1", -1, kNone, kNone, "/", kNone, kNone, kNone},
        Parts{"http://h/a/b%E9", true, "http", "h", "h", -1, kNone, kNone, "/a/b%E9", kNone, kNone, kNone},
        Parts{"file:///", true, "file", "", kNone, -1, kNone, kNone, "/", kNone, kNone, kNone},
        Parts{"file:/a", true, "file", kNone, kNone, -1, kNone, kNone, "/a", kNone, kNone, kNone},
        Parts{"file://localhost/a;v=1", true, "file", "localhost", "localhost", -1, kNone, kNone, "/a;v=1", kNone,
              kNone, kNone},
        Parts{"a/b?c:d#e/f?g", true, kNone, kNone, kNone, -1, kNone, kNone, "a/b", "c:d", "e/f?g", "?c:d#e/f?g"},
        Parts{"//h/p", true, kNone, "h", "h", -1, kNone, kNone, "/p", kNone, kNone, kNone},
        Parts{"mailto:a@b.example?subject=x", false, "mailto", kNone, kNone, -1, kNone, kNone, kNone, kNone, kNone,
              "a@b.example?subject=x"},
        Parts{"urn:isbn:1", false, "urn", kNone, kNone, -1, kNone, kNone, kNone, kNone, kNone, "isbn:1"}));

TEST(CFURLTest, GivesTheStrictPathWithoutItsSlash) {
  Boolean isAbsolute = false;
  EXPECT_EQ(textOfOwned(CFURLCopyStrictPath(url("http://h/a%20b/").get(), &isAbsolute)), "a%20b/");
  EXPECT_TRUE(isAbsolute);
  EXPECT_EQ(textOfOwned(CFURLCopyStrictPath(url("a/b").get(), &isAbsolute)), "a/b");
  EXPECT_FALSE(isAbsolute);
  EXPECT_EQ(textOfOwned(CFURLCopyStrictPath(url("/").get(), nullptr)), "");
  EXPECT_EQ(textOfOwned(CFURLCopyStrictPath(url("urn:x").get(), nullptr)), "(null)");
}

TEST(CFURLTest, ReplacesEscapesInQueryAndFragmentOnRequest) {
  const auto made = url("http://h/?a%26b=%41#x%2Fy%20");
  EXPECT_EQ(textOfOwned(CFURLCopyQueryString(made.get(), nullptr)), "a%26b=%41");
  EXPECT_EQ(textOfOwned(CFURLCopyQueryString(made.get(), CFSTR(""))), "a&b=A");
  EXPECT_EQ(textOfOwned(CFURLCopyQueryString(made.get(), CFSTR("&"))), "a%26b=A");
  EXPECT_EQ(textOfOwned(CFURLCopyFragment(made.get(), CFSTR(""))), "x/y ");
  EXPECT_EQ(textOfOwned(CFURLCopyFragment(made.get(), CFSTR("/"))), "x%2Fy ");
}

// RFC 3986, sections 5.4.1 and 5.4.2.
TEST(CFURLTest, ResolvesReferencesAsTheStandardDoes) {
  const std::vector<std::pair<const char*, const char*>> examples = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"http:g", "http:g"},
  };
  const auto base = url("http://a/b/c/d;p?q");
  for (const auto& [reference, resolved] : examples) {
    const auto made = url(reference, base.get());
    ASSERT_TRUE(made) << reference;
    EXPECT_EQ(textOfOwned(CFURLCopyAbsoluteURL(made.get())), resolved) << reference;
  }
}

TEST(CFURLTest, ResolvesThroughAChainOfBases) {
  const auto root = url("file:///a/b/c");
  const auto middle = url("../x/", root.get());
  const auto last = url("y", middle.get());
  EXPECT_EQ(CFURLGetBaseURL(last.get()), middle.get());
  EXPECT_EQ(textOfOwned(CFURLCopyAbsoluteURL(last.get())), "file:///a/x/y");
}

TEST(CFURLTest, DropsTheBaseOfAnAbsoluteText) {
  const auto base = url("http://h/");
  EXPECT_EQ(CFURLGetBaseURL(url("file:///x", base.get()).get()), nullptr);
}

TEST(CFURLTest, ComesBackAsItIsWhenNothingMakesItAbsolute) {
  const auto alone = url("a/b");
  const Held<CFURLRef> same(CFURLCopyAbsoluteURL(alone.get()));
  EXPECT_EQ(same.get(), alone.get());
  const auto relative = url("c", alone.get());
  EXPECT_EQ(textOfOwned(CFURLCopyAbsoluteURL(relative.get())), "c");
  const auto absolute = url("http://h/a/../b");
  EXPECT_EQ(textOfOwned(CFURLCopyAbsoluteURL(absolute.get())), "http://h/a/../b");
}

TEST(CFURLTest, EqualsAURLOfTheSameTextAndBase) {
  const auto base = url("http://h/");
  const auto otherBase = url("http://g/");
  EXPECT_TRUE(CFEqual(url("a", base.get()).get(), url("a", base.get()).get()));
  EXPECT_EQ(CFHash(url("a", base.get()).get()), CFHash(url("a", base.get()).get()));
  EXPECT_FALSE(CFEqual(url("a", base.get()).get(), url("a", otherBase.get()).get()));
  EXPECT_FALSE(CFEqual(url("a", base.get()).get(), url("a").get()));
  EXPECT_FALSE(CFEqual(url("a").get(), url("b").get()));
  EXPECT_FALSE(CFEqual(url("a").get(), CFSTR("a")));
}

TEST(CFURLTest, DescribesItselfWithItsBase) {
  const auto base = url("http://h/");
  EXPECT_EQ(textOfOwned(CFCopyDescription(base.get())), "http://h/");
  EXPECT_EQ(textOfOwned(CFCopyDescription(url("a", base.get()).get())), "a -- http://h/");
  EXPECT_EQ(CFGetTypeID(base.get()), CFURLGetTypeID());
}

TEST(CFURLTest, HoldsItsBaseAndGivesItBack) {
  auto base = url("http://h/");
  EXPECT_EQ(CFGetRetainCount(base.get()), 1);
  {
    const auto relative = url("a", base.get());
    EXPECT_EQ(CFGetRetainCount(base.get()), 2);
  }
  EXPECT_EQ(CFGetRetainCount(base.get()), 1);
}

TEST(CFURLTest, AnswersNullToNull) {
  EXPECT_EQ(CFURLCopyAbsoluteURL(nullptr), nullptr);
  EXPECT_EQ(CFURLGetString(nullptr), nullptr);
  EXPECT_EQ(CFURLGetBaseURL(nullptr), nullptr);
  EXPECT_FALSE(CFURLCanBeDecomposed(nullptr));
  EXPECT_EQ(CFURLCopyScheme(nullptr), nullptr);
  EXPECT_EQ(CFURLCopyHostName(nullptr), nullptr);
  EXPECT_EQ(CFURLGetPortNumber(nullptr), -1);
  EXPECT_EQ(CFURLCopyPath(nullptr), nullptr);
  EXPECT_EQ(CFURLCopyStrictPath(nullptr, nullptr), nullptr);
  EXPECT_EQ(CFURLCopyResourceSpecifier(nullptr), nullptr);
  EXPECT_EQ(CFURLCopyQueryString(nullptr, nullptr), nullptr);
  EXPECT_FALSE(CFURLHasDirectoryPath(nullptr));
  EXPECT_EQ(CFURLCopyFileSystemPath(nullptr, kCFURLPOSIXPathStyle), nullptr);
  EXPECT_EQ(CFURLCopyLastPathComponent(nullptr), nullptr);
  EXPECT_EQ(CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, nullptr), nullptr);
  EXPECT_EQ(CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, nullptr, CFSTR("x"), false), nullptr);
}

}  // namespace
