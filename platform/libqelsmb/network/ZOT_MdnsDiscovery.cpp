/*
 * Browses the local network for "_smb._tcp" announcements through the avahi client library and
 * collects the names of the servers behind them; built without avahi, the same two methods report
 * that discovery is absent and add no host. FindSmbHosts creates poll, client and browser and then
 * turns the poll itself, so the callbacks run inside its loop. MdnsBrowsed starts a resolver for
 * an announcement, MdnsResolved turns the answer into a host entry, and both note their progress
 * in the one MdnsSearch on FindSmbHosts' stack, which therefore has to outlive the client.
 */
#include "libqelsmb/network/ZOT_MdnsDiscovery.h"

#include "libkor/log/ZOT_Report.h"

#include <cerrno>

#ifdef TROV_HAVE_AVAHI
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <algorithm>
#include <chrono>

namespace {

// What one search has seen so far; the callbacks run on the calling thread (simple poll).
struct MdnsSearch {
    AvahiClient* client = nullptr;
    std::vector<std::string>* hosts = nullptr;
    // Resolvers started and not yet answered. The loop in FindSmbHosts ends early only when this
    // is back at 0, so each start that is counted needs its count down.
    uint32_t resolving = 0;
    bool allForNow = false;
    bool failed = false;
};

// Frees its resolver on every outcome, so each one answers once and is counted down once. A failed
// resolve adds no host but still lets the search end early.
void MdnsResolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                  const char*, const char*, const char*, const char* hostName, const AvahiAddress*,
                  uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* userdata) {
    auto* search = static_cast<MdnsSearch*>(userdata);
    if (event == AVAHI_RESOLVER_FOUND && hostName && *hostName) {
        std::string key = hostName;
        // Port 445 and an unknown port 0 stay out of the key: "nas.local" with 445 gives
        // "nas.local", with 1445 it gives "nas.local:1445".
        if (port && port != 445) key += ":" + std::to_string(port);
        // One server is announced per interface and protocol, so the same key can come several
        // times. Entries the caller already had in the list count as known too.
        if (std::find(search->hosts->begin(), search->hosts->end(), key) == search->hosts->end())
            search->hosts->push_back(key);
    }
    avahi_service_resolver_free(resolver);
    if (search->resolving) --search->resolving;
}

void MdnsBrowsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                 AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                 AvahiLookupResultFlags, void* userdata) {
    auto* search = static_cast<MdnsSearch*>(userdata);
    switch (event) {
    case AVAHI_BROWSER_NEW:
        // Only a resolver that was really created is counted; counting a failed one would keep the
        // search waiting until its deadline.
        if (avahi_service_resolver_new(search->client, interface, protocol, name, type, domain,
                                       AVAHI_PROTO_UNSPEC, static_cast<AvahiLookupFlags>(0), MdnsResolved,
                                       search))
            ++search->resolving;
        break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
        search->allForNow = true;
        break;
    case AVAHI_BROWSER_FAILURE:
        search->failed = true;
        break;
    // Removals land here as well: a server that leaves during the search stays in the list.
    default:
        break;
    }
}

void MdnsClientState(AvahiClient*, AvahiClientState, void*) {}

} // namespace

int ZOT_MdnsDiscovery::IsAvailable() {
    return 1;
}

int ZOT_MdnsDiscovery::FindSmbHosts(uint32_t waitMs, std::vector<std::string>* hosts, uint32_t* error) {
    if (error) *error = 0;
    if (!hosts) {
        if (error) *error = EINVAL;
        return 0;
    }
    AvahiSimplePoll* poll = avahi_simple_poll_new();
    if (!poll) {
        if (error) *error = ENOMEM;
        return 0;
    }
    MdnsSearch search;
    search.hosts = hosts;
    int failure = 0;
    // Without the AVAHI_CLIENT_NO_FAIL flag a daemon that is not running makes this call fail at
    // once, which is reported as a search that found nothing.
    search.client = avahi_client_new(avahi_simple_poll_get(poll), static_cast<AvahiClientFlags>(0),
                                     MdnsClientState, nullptr, &failure);
    if (!search.client) {
        ZOT_REPORT(3, "ZOT_MdnsDiscovery::FindSmbHosts: no mDNS discovery (%s)", avahi_strerror(failure));
        avahi_simple_poll_free(poll);
        return 1;
    }
    AvahiServiceBrowser* browser =
        avahi_service_browser_new(search.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, "_smb._tcp", nullptr,
                                  static_cast<AvahiLookupFlags>(0), MdnsBrowsed, &search);
    if (browser) {
        // Steps of 100 ms until the daemon has told all it knows and every name is resolved, or time is up.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        // The time is checked between steps, so a search can overrun waitMs by about one step.
        // With waitMs 0 the poll is not turned at all.
        while (std::chrono::steady_clock::now() < deadline && !search.failed &&
               !(search.allForNow && search.resolving == 0))
            if (avahi_simple_poll_iterate(poll, 100) != 0) break;
        avahi_service_browser_free(browser);
    } else {
        ZOT_REPORT(4, "ZOT_MdnsDiscovery::FindSmbHosts: cannot browse (%s)",
                   avahi_strerror(avahi_client_errno(search.client)));
    }
    // Freeing the client frees the resolvers still waiting.
    avahi_client_free(search.client);
    // Goes last, because the client works on this poll until it is freed.
    avahi_simple_poll_free(poll);
    return 1;
}

#else

int ZOT_MdnsDiscovery::IsAvailable() {
    return 0;
}

int ZOT_MdnsDiscovery::FindSmbHosts(uint32_t waitMs, std::vector<std::string>* hosts, uint32_t* error) {
    (void)waitMs;
    (void)hosts;
    if (error) *error = 0;
    return 1;
}

#endif
