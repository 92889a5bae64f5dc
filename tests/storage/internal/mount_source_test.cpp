#include "storage/mount_source.h"

#include "tests/storage/storage_support.h"

namespace {

using namespace test;

// "OPTIONS HOST:PATH".
std::string sourceIn(const std::string& url) {
  std::string text;
  const std::string failure = thrown([&] {
    const tovan::MountSource source = tovan::mountSourceOf(urlOf(url));
    text = source.options + " " + source.host + ":" + source.path;
  });
  return failure == "nothing" ? text : failure;
}

const std::string kPlain = "soft,intr,locallocks ";

TEST(MountSourceTest, HasHostAndPathOfTheURL) {
  EXPECT_EQ(sourceIn("nfs://host.local/srv/media"), kPlain + "host.local:/srv/media");
  EXPECT_EQ(sourceIn("nfs://10.0.0.7/srv/media/"), kPlain + "10.0.0.7:/srv/media");
  EXPECT_EQ(sourceIn("nfs://host/"), kPlain + "host:/");
  EXPECT_EQ(sourceIn("kelp://host/a:b"), kPlain + "host:/a:b");
}

TEST(MountSourceTest, PercentEscapesAreDecoded) {
  EXPECT_EQ(sourceIn("nfs://host/my%20folder/100%25%22%27%5C%24(x)"), kPlain + "host:/my folder/100%\"'\\$(x)");
  EXPECT_EQ(sourceIn("nfs://host/%C3%A9t%C3%A9%0Atwo"), kPlain + "host:/\xC3\xA9t\xC3\xA9\ntwo");
  EXPECT_EQ(sourceIn("nfs://host/a%3Fport=5"), kPlain + "host:/a?port=5");
}

TEST(MountSourceTest, AnIPv6AddressStandsInBrackets) {
  EXPECT_EQ(sourceIn("nfs://[::1]/srv"), kPlain + "[::1]:/srv");
  EXPECT_EQ(sourceIn("nfs://u@[fe80::1]:99/srv?port=7"), "port=7,mountport=7," + kPlain + "[fe80::1]:/srv");
}

TEST(MountSourceTest, UserPasswordPortAndFragmentAreNotUsed) {
  EXPECT_EQ(sourceIn("nfs://user:secret@host:1234/srv#part"), kPlain + "host:/srv");
  EXPECT_EQ(sourceIn("nfs://user:secret@-host/srv"), "CNFSSharedStorage::_subscribe: [-host:/srv] names no host");
}

TEST(MountSourceTest, ThePortParameterIsForBothServices) {
  for (const std::string port : {"1", "2049", "65535", "-1"}) {
    EXPECT_EQ(sourceIn("nfs://host/srv?port=" + port),
              "port=" + port + ",mountport=" + port + "," + kPlain + "host:/srv");
  }
  EXPECT_EQ(sourceIn("nfs://host/srv?a=b&port=02049&port=5"), "port=2049,mountport=2049," + kPlain + "host:/srv");
}

TEST(MountSourceTest, WithoutAPortThereAreNoPortOptions) {
  for (const std::string query : {"", "?", "?port=0", "?port=", "?port", "?ports=5", "?Port=5", "?a=port=5"}) {
    EXPECT_EQ(sourceIn("nfs://host/srv" + query), kPlain + "host:/srv") << query;
  }
}

TEST(MountSourceTest, WhatIsNoPortIsRefused) {
  for (const std::string port :
       {"many", "-2", "65536", "99999999999999999999", "2049x", "+5", "0x10", "1,exec", "1 2", "2.5"}) {
    const CURLRef url = urlOf("nfs://host/srv");
    url->setParameterValue(CSTR("port"), CSTR(port));
    EXPECT_EQ(sourceIn(url->getString()->str()), "CNFSSharedStorage::_subscribe: [host:/srv] has a bad port: " + port);
  }
}

TEST(MountSourceTest, WhatIsNoHostIsRefused) {
  const auto refusal = [](const std::string& host) {
    return "CNFSSharedStorage::_subscribe: [" + host + ":/srv] names no host";
  };
  EXPECT_EQ(sourceIn("nfs:///srv"), refusal(""));
  EXPECT_EQ(sourceIn("file:///srv"), refusal(""));
  EXPECT_EQ(sourceIn("/srv"), refusal(""));
  EXPECT_EQ(sourceIn("nfs://-oexec/srv"), refusal("-oexec"));
  EXPECT_EQ(sourceIn("nfs://%2Do/srv"), refusal("-o"));
  for (const std::string character : {" ", "\t", "\n", "\x7F", ",", "=", "/", "[", "]", "\"", "'", "\\"}) {
    const CURLRef url = urlOf("nfs://host/srv")->copyAndReplaceComponents({}, CSTR("a" + character + "b"), {}, {});
    EXPECT_EQ(sourceIn(url->getString()->str()), refusal("a" + character + "b"));
  }
}

TEST(MountSourceTest, WhatIsNoFolderOfTheHostIsRefused) {
  const std::string refusal = "CNFSSharedStorage::_subscribe: [host:] names no folder of the host";
  EXPECT_EQ(sourceIn("nfs://host"), refusal);
  EXPECT_EQ(sourceIn("nfs://host?port=7"), refusal);
  EXPECT_EQ(sourceIn("nfs://host/%FF%FE"), refusal);
  EXPECT_NE(sourceIn("nfs://host/a%00b").find("names no folder of the host"), std::string::npos);
  EXPECT_EQ(thrown([] { tovan::mountSourceOf(CURLRef()); }), "Error: url is null!");
}

TEST(MountSourceTest, AMountPointIsNeverAnOption) {
  EXPECT_EQ(tovan::mountPointArgument("-o"), "./-o");
  EXPECT_EQ(tovan::mountPointArgument("--"), "./--");
  EXPECT_EQ(tovan::mountPointArgument("/-o"), "/-o");
  EXPECT_EQ(tovan::mountPointArgument("a b"), "a b");
}

}  // namespace
