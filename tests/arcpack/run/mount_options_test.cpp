// mount_options: the words of -o that arcpack shows itself, those passed to FUSE, those the
// mount does anyway, and every refusal with its reason.
#include <gtest/gtest.h>

#include "mount_options.h"

namespace {

TEST(MountOptions, TakesOrRefusesEachWord)
{
    // One accepted command line and the state it must leave. `passed` lists the words handed on to
    // FUSE, in the order given; words the mount handles itself or does anyway are accepted without
    // appearing there.
    struct Case {
        std::vector<std::string> lists;  // one -o each
        std::vector<std::string> passed;
        // The wider signed type leaves room for -1 beside every 32-bit id, up to the 4294967294
        // used below.
        int64_t uid = -1, gid = -1, umask = -1;  // -1: not given
        bool allow_other = false;
    };
    const std::string unknown = std::string(": unknown mount option (accepted: ") + MOUNT_OPTION_CHOICES + ")";
    // Empty items between commas are passed over, and so is an empty list. The umask is read as
    // octal, so "027" has to equal the octal literal 027, which is 23. allow_other is the one word
    // here that is both passed on and recorded in a flag.
    const Case cases[] = {
        {{"uid=1234,gid=0"}, {}, 1234, 0, -1},
        {{"umask=027"}, {}, -1, -1, 027},
        {{"umask=0"}, {}, -1, -1, 0},
        {{"uid=4294967294"}, {}, 4294967294, -1, -1},
        {{"allow_other", "nosuid,nodev"}, {"allow_other", "nosuid", "nodev"}, -1, -1, -1, true},
        {{"max_read=65536,debug,noatime"}, {"max_read=65536", "debug", "noatime"}, -1, -1, -1},
        {{"ro,default_permissions,auto_unmount,kernel_cache,auto_cache,noforget"}, {}, -1, -1, -1},
        {{",,uid=1,,"}, {}, 1, -1, -1},
        {{""}, {}, -1, -1, -1},
    };
    // The upper limit for ids is 4294967294 because 4294967295 is the 32-bit form of -1, which
    // calls such as chown take as "leave unchanged". A message quotes the single word at fault,
    // not the whole list: "ro,rw" is refused for "rw".
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"rw"}, "-o rw: the file system is read-only"},
        {{"ro,rw"}, "-o rw: the file system is read-only"},
        {{"fsname=x"}, "-o fsname=x: the mount names itself after the archive's path"},
        {{"subtype=zip"}, "-o subtype=zip: the mount's type is fuse.arcpack"},
        {{"nonempty"}, "-o nonempty: mount needs an empty folder"},
        {{"blkdev"}, "-o blkdev: an archive is no block device"},
        {{"user_id=0"}, "-o user_id=0: FUSE's mount sets it itself (uid=N sets the files' owner)"},
        {{"attr_timeout=5"},
         "-o attr_timeout=5: the tree never changes while mounted: the kernel keeps names and attributes an hour"},
        {{"uid=x"}, "-o uid=x: not a number 0 to 4294967294"},
        {{"uid="}, "-o uid=: not a number 0 to 4294967294"},
        {{"gid=-1"}, "-o gid=-1: not a number 0 to 4294967294"},
        {{"uid=4294967295"}, "-o uid=4294967295: not a number 0 to 4294967294"},
        {{"umask=8"}, "-o umask=8: not an octal mask 0 to 777"},
        {{"umask=1777"}, "-o umask=1777: not an octal mask 0 to 777"},
        {{"max_read=0"}, "-o max_read=0: not a size in bytes 1 to 4294967295"},
        {{"allow_other", "allow_root"},
         "-o allow_root: allow_other and allow_root exclude each other (allow_other lets root in too)"},
        {{"allow_root,allow_other"},
         "-o allow_other: allow_other and allow_root exclude each other (allow_other lets root in too)"},
        {{"frobnicate"}, "-o frobnicate" + unknown},
        {{"uid"}, "-o uid" + unknown},
        {{"allow_other=1"}, "-o allow_other=1" + unknown},
    };
    for (const auto& [lists, expected] : refused) {
        SCOPED_TRACE(lists.back());
        MountOptions options;
        std::string message;
        bool taken = true;
        // All lists go into the same options, as allow_other and allow_root can be seen to clash
        // across two -o only that way. The && skips the lists behind a refusal, so `message` stays
        // the one that refusal set.
        for (const std::string& list : lists) taken = taken && add_mount_options(list, options, message);
        EXPECT_FALSE(taken);
        EXPECT_EQ(message, expected);
    }
    for (const Case& c : cases) {
        // The label is the last list; the check for an empty vector is there because back() on one
        // is undefined.
        SCOPED_TRACE(c.lists.empty() ? "" : c.lists.back());
        MountOptions options;
        std::string message;
        for (const std::string& list : c.lists) EXPECT_TRUE(add_mount_options(list, options, message)) << message;
        EXPECT_EQ(options.passed, c.passed);
        // The *_given flags tell an id of 0 from one not given: "gid=0" must yield 0, while an
        // absent gid yields -1.
        EXPECT_EQ(options.uid_given ? int64_t{options.uid} : -1, c.uid);
        EXPECT_EQ(options.gid_given ? int64_t{options.gid} : -1, c.gid);
        EXPECT_EQ(options.umask_given ? int64_t{options.umask} : -1, c.umask);
        EXPECT_EQ(options.allow_other, c.allow_other);
    }
}

}  // namespace
