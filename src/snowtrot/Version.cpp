namespace snowtrot {

/// The version analytics and the runtime report.
const char* appVersion() { return "1.0.0"; }

}
