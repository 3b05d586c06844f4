/* Runtime core: rings, assignment, joining, numbers, splitting, the error
 * table, checked sections, crash signals and program end. */
#include "../lib/child.h"
#include "runtime/runtime.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

/* A ring slot may move when it is resized (realloc), so no test reads a
 * result after its slot has been reused, nor compares addresses across a
 * reuse. Which slot a result took shows in its old bytes instead: realloc
 * keeps them, and rt_temp hands the slot out unwritten. */
TEST(Rings, TemporarySlotIsReusedByThe33rdResult)
{
    const char *first = rt_concat("first", nullptr);
    std::vector<const char *> later;
    for (int i = 2; i <= 32; i++)
        later.push_back(rt_str(i));
    EXPECT_STREQ(first, "first") << "valid while fewer than 32 further results were made";
    EXPECT_STREQ(later.back(), "32");
    const char *thirty_third = rt_temp(6);
    EXPECT_EQ(std::string(thirty_third, 6), std::string("first", 6)) << "the 33rd result takes the 1st one's slot";
}

TEST(Rings, ResultRingIsSeparateAndWrapsAfter32)
{
    const char *r1 = rt_result("one");
    for (int i = 0; i < 40; i++)
        rt_str(i); /* temporaries do not touch the result ring */
    EXPECT_STREQ(r1, "one");
    for (int i = 0; i < 31; i++)
        rt_result("x");
    EXPECT_STREQ(r1, "one");
    /* the null text takes a 2-byte slot and writes only its first byte:
     * the second still holds the "n" of "one" when the slot is r1's */
    const char *again = rt_result(nullptr);
    EXPECT_STREQ(again, "");
    EXPECT_EQ(again[1], 'n') << "the 32nd further result reuses the 1st one's slot";
    /* a result may be copied from its own ring */
    const char *a = rt_result("keep");
    for (int i = 0; i < 31; i++)
        rt_result("y");
    EXPECT_STREQ(rt_result(a), "keep");
}

TEST(Rings, SlotThatCannotBeHadEndsWithTheMemoryError)
{
    /* no smaller slot comes back for the caller to write past */
    for (bool checked : {false, true}) {
        auto r = run_child([checked] {
            if (checked)
                rt_enter_checked();
            char *slot = rt_temp(size_t(1) << 62);
            memset(slot, 'x', 1 << 20);
        });
        EXPECT_EQ(r.status, 6) << checked;
        std::string err = r.err;
#if defined(__SANITIZE_ADDRESS__)
        if (err.starts_with("==")) /* the sanitizer's own warning line */
            err.erase(0, err.find('\n') + 1);
#endif
        EXPECT_EQ(err, "Unable to claim memory.\n");
    }
    auto result = run_child([] { rt_result(std::string(1 << 16, 'x').c_str()); });
    EXPECT_EQ(result.status, child_returned) << "an ordinary result is had";
}

TEST(Rings, ConcatWithoutMemoryGivesTheEmptyText)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit does not work beside the sanitizer's shadow memory";
#endif
    auto r = run_child([] {
        std::string big(64 << 20, 'z');
        /* the slot that the join takes held a longer text before */
        rt_concat("stale text in the slot", nullptr);
        for (int i = 0; i < 31; i++)
            rt_str(i);
        long pages = 0, page = sysconf(_SC_PAGESIZE);
        FILE *statm = fopen("/proc/self/statm", "r");
        if (!statm || fscanf(statm, "%ld", &pages) != 1)
            return;
        fclose(statm);
        rlimit lim = {rlim_t(pages * page + (32 << 20)), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &lim); /* room for small things, not for 128 MiB */
        printf("[%s]", rt_concat(big.c_str(), big.c_str(), nullptr));
    });
    EXPECT_EQ(r.status, child_returned);
    EXPECT_EQ(r.out, "[]");
}

TEST(Rings, AssignCopesWithItsOwnBufferAndTemporaries)
{
    char *v = nullptr;
    rt_assign(&v, "abc");
    EXPECT_STREQ(v, "abc");
    rt_assign(&v, rt_concat(v, "def", v, nullptr));
    EXPECT_STREQ(v, "abcdefabc");
    rt_assign(&v, v + 3); /* a value inside the variable's own buffer */
    EXPECT_STREQ(v, "defabc");
    rt_assign(&v, nullptr);
    EXPECT_STREQ(v, "");
    free(v);
}

TEST(Rings, ConcatEndsAtTheFirstNullAfterTheFirstText)
{
    EXPECT_STREQ(rt_concat(nullptr, "x", nullptr), "x");
    EXPECT_STREQ(rt_concat("a", nullptr, "b", nullptr), "a");
    EXPECT_STREQ(rt_concat("", nullptr), "");
    EXPECT_STREQ(rt_concat("a", "", "bc", "d", nullptr), "abcd");
    std::string big(100000, 'z');
    EXPECT_EQ(strlen(rt_concat(big.c_str(), big.c_str(), nullptr)), 200000u);
    /* arguments that are temporaries themselves survive the slot reuse */
    const char *t = rt_str(7);
    for (int i = 0; i < 31; i++)
        rt_str(0);
    EXPECT_STREQ(rt_concat(t, "!", nullptr), "7!");
}

TEST(Rings, NumbersAsText)
{
    struct {
        double x;
        const char *text;
    } cases[] = {
        {500, "500"},       {-3, "-3"},
        {-0.0, "0"},        {0.5, "0.5"},
        {1.0 / 3, "0.3333333333"}, {123456789012.5, "1.23456789e+11"},
        {NAN, "nan"},       {2147483647, "2147483647"},
        {-2147483648.0, "-2147483648"}, {1e12, "1e+12"},
        {-NAN, "nan"},      {INFINITY, "inf"},
    };
    for (auto &c : cases)
        EXPECT_STREQ(rt_str(c.x), c.text) << c.x;
    volatile double zero = 0;
    EXPECT_STREQ(rt_str(zero / zero), "nan") << "the NaN of 0/0 carries a sign";
}

TEST(Rings, BoundedCopy)
{
    char *a = rt_strndup("abcdef", 3), *b = rt_strndup("ab", 10);
    EXPECT_STREQ(a, "abc");
    EXPECT_STREQ(b, "ab");
    EXPECT_EQ(rt_strndup(nullptr, 3), nullptr);
    free(a);
    free(b);
}

TEST(Rings, SplitKeepsEveryEmptyField)
{
    struct {
        const char *text;
        char delim;
        std::vector<std::string> fields;
    } cases[] = {
        {"A|B|", '|', {"A", "B", ""}},
        {"A||B", '|', {"A", "", "B"}},
        {"|A", '|', {"", "A"}},
        {"", '|', {}},
        {"plain", '|', {"plain"}},
        {"|", '|', {"", ""}},
        /* no NUL stands inside a text: the whole text is the one field */
        {"A|B", '\0', {"A|B"}},
        {"x", '\0', {"x"}},
        {"", '\0', {}},
    };
    rt_text_array a = {};
    for (auto &c : cases) {
        long n = rt_split(c.text, c.delim, &a);
        ASSERT_EQ(n, static_cast<long>(c.fields.size())) << c.text;
        for (long i = 0; i < n; i++)
            EXPECT_EQ(a.items[i], c.fields[i]) << c.text << " field " << i;
    }
    EXPECT_EQ(rt_split(nullptr, '|', &a), 0);
    EXPECT_EQ(a.count, 0);
    rt_free_array(&a);
}

TEST(Errors, MessagesAddSystemOrLoaderText)
{
    EXPECT_STREQ(rt_err_message(0), "Success");
    EXPECT_STREQ(rt_err_message(6), "Unable to claim memory.");
    EXPECT_STREQ(rt_err_message(31), "Gosub nesting too deep!");
    EXPECT_STREQ(rt_err_message(10), "NETWORK argument should contain colon with port number");

    ASSERT_NE(mkdir("/proc/tazra-cannot-be", 0755), 0);
    int saved = errno;
    errno = EACCES;
    EXPECT_EQ(std::string(rt_err_message(21)), std::string("Unable to create directory: ") + strerror(EACCES));
    errno = saved;

    dlerror(); /* nothing pending */
    EXPECT_STREQ(rt_err_message(3), "Could not open library ");
    EXPECT_EQ(dlopen("libtazra-no-such-library.so.7", RTLD_LAZY), nullptr);
    std::string m = rt_err_message(3);
    EXPECT_EQ(m.rfind("Could not open library libtazra-no-such-library.so.7", 0), 0u) << m;

    void *self = dlopen(nullptr, RTLD_LAZY);
    EXPECT_EQ(dlsym(self, "tazra_no_such_symbol"), nullptr);
    m = rt_err_message(4);
    EXPECT_EQ(m.rfind("Symbol not found in library ", 0), 0u);
    EXPECT_NE(m.find("tazra_no_such_symbol"), std::string::npos) << m;
}

TEST(Errors, SystemTextIsCutTo464Bytes)
{
    /* the loader's text can be long: a long library name */
    std::string name = "lib" + std::string(600, 'q') + ".so";
    dlopen(name.c_str(), RTLD_LAZY);
    std::string m = rt_err_message(3);
    EXPECT_EQ(m.size(), strlen("Could not open library ") + 464);
}

TEST(Errors, RaiseReportsAndExitsWithTheCode)
{
    auto r = run_child([] { rt_raise(6); });
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.err, "Unable to claim memory.\n");
    EXPECT_EQ(r.out, "");
}

TEST(Errors, TrappedErrorSiteReturnsUntrappedOneExits)
{
    auto trapped = run_child([] {
        rt_trap = 1;
        rt_fail(4);
        printf("caught %d", rt_error);
    });
    EXPECT_EQ(trapped.status, child_returned);
    EXPECT_EQ(trapped.out, "caught 4");
    EXPECT_EQ(trapped.err, "");

    auto untrapped = run_child([] {
        rt_trap = 0;
        dlerror();
        rt_fail(3);
        printf("not reached");
    });
    EXPECT_EQ(untrapped.status, 3);
    EXPECT_EQ(untrapped.err, "Could not open library \n");
    EXPECT_EQ(untrapped.out, "");
}

TEST(Signals, EachCrashSignalHasItsTextAndStatus)
{
    struct {
        int sig;
        const char *text;
    } cases[] = {
        {SIGILL, "ERROR: signal for ILLEGAL INSTRUCTION received - executing the program on other hardware? "
                 "Try to recompile the program from scratch.\n"},
        {SIGABRT, "ERROR: signal ABORT received - internal error. Try to compile the program with TRAP LOCAL to "
                  "find the cause.\n"},
        {SIGFPE, "ERROR: signal for FPE received - division by zero? Examine the calculations in the program.\n"},
        {SIGSEGV, "ERROR: signal for SEGMENTATION FAULT received - memory invalid or array out of bounds? Try to "
                  "compile the program with TRAP LOCAL to find the cause.\n"},
    };
    for (auto &c : cases) {
        auto r = run_child([&] {
            rt_install_signals();
            raise(c.sig);
        });
        EXPECT_EQ(r.status, c.sig) << strsignal(c.sig);
        EXPECT_EQ(r.err, c.text);
    }
}

TEST(Signals, RealFaultIsReported)
{
    auto r = run_child([] {
        rt_install_signals();
        /* a store the kernel refuses (not through null, which the sanitizer
         * build would report itself) */
        volatile uintptr_t where = 16;
        *reinterpret_cast<volatile int *>(where) = 1;
    });
    EXPECT_EQ(r.status, SIGSEGV);
    EXPECT_NE(r.err.find("SEGMENTATION FAULT"), std::string::npos);
}

TEST(Signals, CheckedSectionsUseTheDefaultActionAndRestoreTheHandler)
{
    auto inside = run_child([] {
        rt_install_signals();
        rt_enter_checked();
        if (rt_unchecked != 0)
            _exit(99);
        raise(SIGFPE);
    });
    EXPECT_EQ(inside.signal, SIGFPE) << "the system's default action ends it";
    EXPECT_EQ(inside.err, "");

    auto after = run_child([] {
        rt_enter_checked();
        rt_leave_checked();
        if (rt_unchecked != 1)
            _exit(99);
        raise(SIGABRT);
    });
    EXPECT_EQ(after.status, SIGABRT);
    EXPECT_NE(after.err.find("ABORT"), std::string::npos);
}

TEST(Signals, EndExitsZeroAndFlushes)
{
    auto r = run_child([] {
        printf("pending output");
        rt_end();
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "pending output");
}
