#include "../Discovery.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <algorithm>
#include <memory>
#include <net/if.h>

namespace {

using TState = TDiscoveryOutcome::TState;

// What the callbacks share with the wait; they run on this thread, inside the poll's iterate.
struct TBrowseRun {
    TDiscoveryOutcome Outcome;
    size_t BrowsersDone = 0;
    size_t Resolving = 0;
    bool Failed = false;
};

void Fail(TBrowseRun& run, TState state, std::string problem) {
    if (run.Failed)
        return;
    run.Failed = true;
    run.Outcome.State = state;
    run.Outcome.Problem = std::move(problem);
}

std::string ErrorText(AvahiClient* client) {
    return avahi_strerror(avahi_client_errno(client));
}

std::vector<std::string> TxtStrings(AvahiStringList* txt) {
    std::vector<std::string> strings;
    for (AvahiStringList* entry = txt; entry; entry = avahi_string_list_get_next(entry))
        strings.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(entry)),
                             avahi_string_list_get_size(entry));
    // Avahi keeps the strings last first.
    std::reverse(strings.begin(), strings.end());
    return strings;
}

// The address as text; a link-local IPv6 address with its interface ("fe80::1%eth0"), without
// which it cannot be reached.
std::string AddressText(const AvahiAddress& address, AvahiIfIndex interface) {
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, &address);
    std::string shown = text;
    const uint8_t* bytes = address.data.ipv6.address;
    char name[IF_NAMESIZE] = {};
    if (address.proto == AVAHI_PROTO_INET6 && bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80 &&
        interface >= 0 && ::if_indextoname(static_cast<unsigned>(interface), name))
        shown += std::string("%") + name;
    return shown;
}

void Resolved(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
              AvahiResolverEvent event, const char* name, const char* type, const char* domain,
              const char* hostName, const AvahiAddress* address, uint16_t port,
              AvahiStringList* txt, AvahiLookupResultFlags, void* context) {
    auto& run = *static_cast<TBrowseRun*>(context);
    if (event == AVAHI_RESOLVER_FOUND && address) {
        TDiscoveredService service;
        service.Type = type ? type : "";
        service.Name = name ? name : "";
        service.Domain = domain ? domain : "";
        service.HostName = hostName ? hostName : "";
        service.Address = AddressText(*address, interface);
        service.Ipv6 = protocol == AVAHI_PROTO_INET6;
        service.Port = port;
        service.Txt = TxtStrings(txt);
        run.Outcome.Services.push_back(std::move(service));
    }
    // A service that cannot be resolved (gone, or no answer) is left out.
    avahi_service_resolver_free(resolver);
    --run.Resolving;
}

void Browsed(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
             AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
             AvahiLookupResultFlags, void* context) {
    auto& run = *static_cast<TBrowseRun*>(context);
    AvahiClient* client = avahi_service_browser_get_client(browser);
    switch (event) {
    case AVAHI_BROWSER_NEW:
        // Each address family resolved on its own, so an address is of the family browsed.
        if (avahi_service_resolver_new(client, interface, protocol, name, type, domain, protocol,
                                       static_cast<AvahiLookupFlags>(0), Resolved, &run))
            ++run.Resolving;
        break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
        ++run.BrowsersDone;
        break;
    case AVAHI_BROWSER_FAILURE:
        Fail(run, TState::Failed, "Browsing failed: " + ErrorText(client));
        break;
    case AVAHI_BROWSER_REMOVE:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
        break;
    }
}

void ClientChanged(AvahiClient* client, AvahiClientState state, void* context) {
    if (state == AVAHI_CLIENT_FAILURE)
        Fail(*static_cast<TBrowseRun*>(context), TState::NoDaemon,
             "The connection to avahi-daemon failed: " + ErrorText(client));
}

struct TPollFree {
    void operator()(AvahiSimplePoll* poll) const { avahi_simple_poll_free(poll); }
};
struct TClientFree {
    void operator()(AvahiClient* client) const { avahi_client_free(client); }
};

std::string NoDaemonText(int error) {
    return std::string("avahi-daemon is not running or cannot be reached (") +
           avahi_strerror(error) + "); discovery asks it for the printers announced";
}

} // namespace

TDiscoveryOutcome DiscoverServices(const std::vector<std::string>& types, TWaitBound bound) {
    TBrowseRun run;
    const std::unique_ptr<AvahiSimplePoll, TPollFree> poll(avahi_simple_poll_new());
    if (!poll) {
        Fail(run, TState::Failed, "The DNS-SD client could not start");
        return run.Outcome;
    }
    int error = 0;
    // Freed before the poll; freeing the client frees its browsers and resolvers.
    const std::unique_ptr<AvahiClient, TClientFree> client(
        avahi_client_new(avahi_simple_poll_get(poll.get()), static_cast<AvahiClientFlags>(0),
                         ClientChanged, &run, &error));
    if (!client) {
        const bool noDaemon = error == AVAHI_ERR_NO_DAEMON || error == AVAHI_ERR_DBUS_ERROR ||
                              error == AVAHI_ERR_DISCONNECTED || error == AVAHI_ERR_BAD_STATE;
        Fail(run, noDaemon ? TState::NoDaemon : TState::Failed,
             noDaemon ? NoDaemonText(error)
                      : std::string("The DNS-SD client failed: ") + avahi_strerror(error));
        return run.Outcome;
    }
    for (const std::string& type : types) {
        if (!avahi_service_browser_new(client.get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                       type.c_str(), nullptr, static_cast<AvahiLookupFlags>(0),
                                       Browsed, &run)) {
            Fail(run, TState::Failed,
                 "Browsing for " + type + " failed: " + ErrorText(client.get()));
            return run.Outcome;
        }
    }
    while (!run.Failed && (run.BrowsersDone < types.size() || run.Resolving > 0)) {
        if (bound.Expired()) {
            run.Outcome.State = TState::TimedOut;
            break;
        }
        const int sliceMs = static_cast<int>(bound.NextSlice().count());
        if (avahi_simple_poll_iterate(poll.get(), sliceMs) != 0) {
            Fail(run, TState::Failed, "The DNS-SD client's wait failed");
            break;
        }
        if (RunWaitHook() == TWaitVerdict::Abandon) {
            run.Outcome.State = TState::Abandoned;
            break;
        }
    }
    return std::move(run.Outcome);
}
