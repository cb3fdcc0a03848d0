#pragma once

#include <string>

namespace snowtrot {

/// Where the web service is: host and scheme come from the packaged settings and are read anew
/// at every send. A singleton whose members are all class-wide.
class QBServices {
public:
    /// Raises "Services is a Singleton" when an instance exists already.
    QBServices();
    ~QBServices();
    QBServices(const QBServices&) = delete;
    QBServices& operator=(const QBServices&) = delete;

    static constexpr const char* END_POINT_PATH = "/api/endpoint";
    static constexpr const char* DEFAULT_PROTOCOL = "http";

    static QBServices& getInstance();

    /// The service host (with a port where it has one), without scheme or path.
    static std::string service();
    /// "http" unless the settings say otherwise.
    static std::string protocol();
    /// "https" with forceSSL, else the protocol setting; then "://", the host and the endpoint path.
    static std::string getEndPointUrl(bool forceSSL);

private:
    static inline QBServices* existing = nullptr;
};

}
