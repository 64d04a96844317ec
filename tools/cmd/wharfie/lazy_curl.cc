// libcurl for wharfie, loaded when the management API is first called.
//
// Linked the ordinary way, libcurl and the thirty-odd libraries behind it
// (TLS, GSSAPI, LDAP, SSH, IDN...) are mapped and initialised by the dynamic
// loader before main, for every command, though publish, subscribe and
// -version never speak HTTP. These definitions of the libcurl functions the
// HTTP client calls take the place of the library at link time (wharfie
// links with --as-needed, so libcurl is not among its needed libraries);
// each forwards to the real function, resolved from libcurl.so.4 opened on
// the first call. A libcurl function that the HTTP client starts to call
// without a forwarder here brings libcurl back among the needed libraries:
// the start-up test of wharfie then fails.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// What the dynamic loader does when a needed library is missing: its
// message, status 127. Nothing can go on without the library.
[[noreturn]] void Unloadable(const char* what) {
  const std::string line = std::string(program_invocation_short_name) +
                           ": error while loading shared libraries: " + (what != nullptr ? what : "libcurl.so.4") +
                           "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
  _exit(127);
}

void* Library() {
  static void* const kHandle = [] {
    void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) Unloadable(dlerror());
    return h;
  }();
  return kHandle;
}

template <class F>
F Resolve(const char* name) {
  void* p = dlsym(Library(), name);
  if (p == nullptr) Unloadable(dlerror());
  return reinterpret_cast<F>(p);
}

}  // namespace

// The real function `name`, resolved once.
#define MORVA_REAL(name)                                         \
  ([] {                                                          \
    static const auto kReal = Resolve<decltype(&::name)>(#name); \
    return kReal;                                                \
  }())

namespace {

// The options of curl_easy_setopt and curl_multi_setopt carry the type of
// their one argument in their number.
template <class R, class H, class O>
R ForwardOption(R (*real)(H, O, ...), H handle, O option, va_list& args) {
  const int number = static_cast<int>(option);
  if (number < CURLOPTTYPE_OBJECTPOINT) return real(handle, option, va_arg(args, long));
  if (number >= CURLOPTTYPE_OFF_T && number < CURLOPTTYPE_BLOB) return real(handle, option, va_arg(args, curl_off_t));
  return real(handle, option, va_arg(args, void*));  // data, a function or a blob
}

}  // namespace

// curl_easy_setopt or curl_multi_setopt, forwarded.
#define MORVA_DEFINE_SETOPT(name, R, H, O)                              \
  R name(H handle, O option, ...) {                                     \
    va_list args;                                                       \
    va_start(args, option);                                             \
    const R rc = ForwardOption(MORVA_REAL(name), handle, option, args); \
    va_end(args);                                                       \
    return rc;                                                          \
  }

extern "C" {

CURLcode curl_global_init(long flags) { return MORVA_REAL(curl_global_init)(flags); }
void curl_free(void* p) { MORVA_REAL(curl_free)(p); }

CURL* curl_easy_init(void) { return MORVA_REAL(curl_easy_init)(); }
void curl_easy_cleanup(CURL* curl) { MORVA_REAL(curl_easy_cleanup)(curl); }
const char* curl_easy_strerror(CURLcode code) { return MORVA_REAL(curl_easy_strerror)(code); }
MORVA_DEFINE_SETOPT(curl_easy_setopt, CURLcode, CURL*, CURLoption)
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  va_list args;
  va_start(args, info);
  void* const out = va_arg(args, void*);
  va_end(args);
  return MORVA_REAL(curl_easy_getinfo)(curl, info, out);
}

CURLSH* curl_share_init(void) { return MORVA_REAL(curl_share_init)(); }
CURLSHcode curl_share_cleanup(CURLSH* share) { return MORVA_REAL(curl_share_cleanup)(share); }
CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
  va_list args;
  va_start(args, option);
  auto real = MORVA_REAL(curl_share_setopt);
  if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE) {
    const int data = va_arg(args, int);  // a curl_lock_data
    va_end(args);
    return real(share, option, data);
  }
  void* const value = va_arg(args, void*);  // a function or the user data
  va_end(args);
  return real(share, option, value);
}

CURLM* curl_multi_init(void) { return MORVA_REAL(curl_multi_init)(); }
CURLMcode curl_multi_cleanup(CURLM* multi) { return MORVA_REAL(curl_multi_cleanup)(multi); }
CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) { return MORVA_REAL(curl_multi_add_handle)(multi, curl); }
CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
  return MORVA_REAL(curl_multi_remove_handle)(multi, curl);
}
CURLMcode curl_multi_perform(CURLM* multi, int* running) { return MORVA_REAL(curl_multi_perform)(multi, running); }
CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra_fds[], unsigned int extra_nfds, int timeout_ms,
                          int* ret) {
  return MORVA_REAL(curl_multi_poll)(multi, extra_fds, extra_nfds, timeout_ms, ret);
}
CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) { return MORVA_REAL(curl_multi_info_read)(multi, queued); }
const char* curl_multi_strerror(CURLMcode code) { return MORVA_REAL(curl_multi_strerror)(code); }
MORVA_DEFINE_SETOPT(curl_multi_setopt, CURLMcode, CURLM*, CURLMoption)

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
  return MORVA_REAL(curl_slist_append)(list, text);
}
void curl_slist_free_all(struct curl_slist* list) { MORVA_REAL(curl_slist_free_all)(list); }

CURLU* curl_url(void) { return MORVA_REAL(curl_url)(); }
void curl_url_cleanup(CURLU* url) { MORVA_REAL(curl_url_cleanup)(url); }
CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
  return MORVA_REAL(curl_url_get)(url, what, part, flags);
}
CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
  return MORVA_REAL(curl_url_set)(url, what, part, flags);
}
const char* curl_url_strerror(CURLUcode code) { return MORVA_REAL(curl_url_strerror)(code); }

}  // extern "C"
