// The process's platform services: one installed implementation per service interface.
#pragma once

#include <typeinfo>

namespace kapturix::platform {

namespace detail {
template <class Service> inline Service* installedService = nullptr;
[[noreturn]] void abortForMissingService(const char* typeName);
} // namespace detail

/// The implementation of `Service` installed for this process. Asking before one is
/// installed is a programming error: the process aborts with a message naming the service.
///
/// A service is any interface class; adding one needs nothing here. Its header usually
/// offers a shorthand, e.g. `inline Ui& ui() { return service<Ui>(); }`.
template <class Service> Service& service() {
    Service* impl = detail::installedService<Service>;
    if (!impl)
        detail::abortForMissingService(typeid(Service).name());
    return *impl;
}

/// True when an implementation of `Service` is installed.
template <class Service> bool hasService() {
    return detail::installedService<Service> != nullptr;
}

/// Installs `impl` (not owned, may be null to uninstall) and returns the one it replaces.
/// Only the user-interface thread installs and uses services.
template <class Service> Service* installService(Service* impl) {
    Service* previous = detail::installedService<Service>;
    detail::installedService<Service> = impl;
    return previous;
}

/// Installs an implementation for the guard's lifetime and puts the previous one back:
/// `main()` holds one per real service, a test one per fake.
template <class Service> class ScopedService {
public:
    explicit ScopedService(Service& impl) : previous_(installService<Service>(&impl)) {}
    ~ScopedService() { installService<Service>(previous_); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

private:
    Service* previous_;
};

} // namespace kapturix::platform
