#include "DiscoveredPrinter.h"

#include "PjlReadback.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "ports/LpdName.h"

namespace {

bool SameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && UpperCaseAscii(std::string(a)) == UpperCaseAscii(std::string(b));
}

// The address as a network port name takes it: IPv6 in brackets.
std::string HostPart(const TDiscoveredService& service) {
    return service.Ipv6 ? "[" + service.Address + "]" : service.Address;
}

std::string HostAndPort(const TDiscoveredService& service) {
    return HostPart(service) + ":" + std::to_string(service.Port);
}

// "rp" of an IPP service is the resource path without its leading '/'.
std::string IppUrl(const TDiscoveredService& service, const char* scheme) {
    std::string path = TxtValue(service.Txt, "rp").value_or("");
    while (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    return std::string(scheme) + "://" + HostAndPort(service) + "/" + path;
}

void SetLpdForm(const TDiscoveredService& service, TDiscoveredPrinter& printer) {
    const std::optional<std::string> queue = TxtValue(service.Txt, "rp");
    if (!queue || queue->empty()) {
        printer.Form = "lpd://" + HostAndPort(service) + "/";
        printer.Note = "it announces no queue name";
        return;
    }
    const std::string name = HostAndPort(service) + "/" + *queue;
    try {
        ParseLpdName(name);
        printer.Form = "lpd://" + name;
        printer.Usable = true;
    } catch (const Exception&) {
        printer.Form = "lpd://" + HostAndPort(service) + "/" + EscapedText(*queue);
        printer.Note = "its queue name holds a space or a control character";
    }
}

} // namespace

std::vector<std::string> PrinterServiceTypes() {
    return {"_pdl-datastream._tcp", "_printer._tcp", "_ipp._tcp", "_ipps._tcp"};
}

std::optional<std::string> TxtValue(const std::vector<std::string>& txt, std::string_view key) {
    for (const std::string& entry : txt) {
        const size_t equals = entry.find('=');
        const std::string_view name = std::string_view(entry).substr(0, equals);
        if (SameKey(name, key))
            return equals == std::string::npos ? std::string() : entry.substr(equals + 1);
    }
    return std::nullopt;
}

std::string AnnouncedMakeAndModel(const std::vector<std::string>& txt) {
    if (const auto ty = TxtValue(txt, "ty"); ty && !ty->empty())
        return *ty;
    const std::string make = TxtValue(txt, "usb_MFG").value_or("");
    const std::string model = TxtValue(txt, "usb_MDL").value_or("");
    if (!make.empty() || !model.empty())
        return make.empty() || model.empty() ? make + model : make + " " + model;
    std::string product = TxtValue(txt, "product").value_or("");
    if (product.size() >= 2 && product.front() == '(' && product.back() == ')')
        product = product.substr(1, product.size() - 2);
    return product;
}

std::optional<TDiscoveredPrinter> DiscoveredPrinter(const TDiscoveredService& service) {
    TDiscoveredPrinter printer;
    if (service.Type == "_pdl-datastream._tcp") {
        printer.Protocol = "raw";
        printer.Form = "IP:" + HostAndPort(service);
        printer.Usable = true;
    } else if (service.Type == "_printer._tcp") {
        printer.Protocol = "lpd";
        SetLpdForm(service, printer);
    } else if (service.Type == "_ipp._tcp" || service.Type == "_ipps._tcp") {
        const bool tls = service.Type == "_ipps._tcp";
        printer.Protocol = tls ? "ipps" : "ipp";
        printer.Form = EscapedText(IppUrl(service, tls ? "ipps" : "ipp"));
        printer.Note = "not a destination of this program yet";
    } else
        return std::nullopt;
    printer.MakeAndModel = EscapedText(AnnouncedMakeAndModel(service.Txt));
    printer.Name = EscapedText(service.Name);
    printer.HostName = EscapedText(service.HostName);
    return printer;
}
