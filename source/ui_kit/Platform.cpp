/*
 * Hands web pages and folders to the desktop's opener and asks whether the desktop has animation
 * turned off. On Linux and BSD both openers pass through launch, which gives the command to the
 * replacement launcher if one is set and otherwise starts xdg-open in a detached process. On other
 * systems JUCE's own calls do the opening and the launcher is not consulted. The motion query
 * reads a GNOME setting through GIO on Linux and BSD, a preference on macOS, and answers false
 * elsewhere.
 */
#include "Platform.h"

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 #include <fcntl.h>
 #include <sys/wait.h>
 #include <unistd.h>
#elif JUCE_MAC
 #include <CoreFoundation/CoreFoundation.h>
#endif

namespace vantle::ui
{
namespace
{
platform::Launcher& launcherOverride()
{
    static platform::Launcher launcher;
    return launcher;
}

void launch (const juce::StringArray& command)
{
    if (auto& seam = launcherOverride())
        seam (command);
    else
        platform::launchDetached (command);
}

#if JUCE_LINUX || JUCE_BSD
// The first match in PATH order wins, and it must be a file this user may execute. No match gives
// an empty File, which launchDetached treats as failure.
juce::File findOnPath (const juce::String& program)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (const auto& dir : juce::StringArray::fromTokens (path, ":", {}))
    {
        // Relative entries would depend on the host's current directory, so they are skipped.
        if (! juce::File::isAbsolutePath (dir))
            continue;
        const auto candidate = juce::File (dir).getChildFile (program);
        if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// GIO, loaded only when asked: a plug-in must not depend on it being installed.
struct Gio
{
    using SchemaSourceGetDefault = void* (*) ();
    using SchemaSourceLookup = void* (*) (void*, const char*, int);
    using SchemaHasKey = int (*) (void*, const char*);
    using SchemaUnref = void (*) (void*);
    using SettingsNewFull = void* (*) (void*, void*, const char*);
    using SettingsGetBoolean = int (*) (void*, const char*);
    using ObjectUnref = void (*) (void*);

    Gio()
    {
        handle = dlopen ("libgio-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        getDefault = (SchemaSourceGetDefault) dlsym (handle, "g_settings_schema_source_get_default");
        lookup = (SchemaSourceLookup) dlsym (handle, "g_settings_schema_source_lookup");
        hasKey = (SchemaHasKey) dlsym (handle, "g_settings_schema_has_key");
        schemaUnref = (SchemaUnref) dlsym (handle, "g_settings_schema_unref");
        settingsNewFull = (SettingsNewFull) dlsym (handle, "g_settings_new_full");
        getBoolean = (SettingsGetBoolean) dlsym (handle, "g_settings_get_boolean");
        objectUnref = (ObjectUnref) dlsym (handle, "g_object_unref");
    }

    // GLib is never unloaded once loaded: its types stay registered for the process.
    bool ready() const
    {
        return handle != nullptr && getDefault && lookup && hasKey && schemaUnref && settingsNewFull && getBoolean
               && objectUnref;
    }

    void* handle = nullptr;
    SchemaSourceGetDefault getDefault = nullptr;
    SchemaSourceLookup lookup = nullptr;
    SchemaHasKey hasKey = nullptr;
    SchemaUnref schemaUnref = nullptr;
    SettingsNewFull settingsNewFull = nullptr;
    SettingsGetBoolean getBoolean = nullptr;
    ObjectUnref objectUnref = nullptr;
};
#endif
} // namespace

namespace platform
{
void setLauncherForTesting (Launcher launcher)
{
    launcherOverride() = std::move (launcher);
}

bool launchDetached (const juce::StringArray& command)
{
#if JUCE_LINUX || JUCE_BSD
    if (command.isEmpty())
        return false;
    const auto program = findOnPath (command[0]);
    if (program == juce::File())
        return false;

    // Everything the child needs is made before forking: only async-signal-safe calls follow.
    std::vector<std::string> storage;
    storage.push_back (program.getFullPathName().toStdString());
    for (int i = 1; i < command.size(); ++i)
        storage.push_back (command[i].toStdString());
    // argv points into the strings, so storage must be full before the first pointer is taken: a
    // later push_back could move them.
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);
    // An open-file limit of 1024 stays 1024, 1048576 becomes 65536, and a -1 from sysconf becomes
    // 256.
    const long maxFd = juce::jlimit (256L, 65536L, sysconf (_SC_OPEN_MAX));

    // Forked twice, so the opener is nobody's child here and never lingers as a zombie.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // A session of its own keeps signals meant for the host's process group or terminal away
        // from the opener.
        setsid();
        const pid_t grandchild = fork();
        // The middle process leaves at once and reports only whether the second fork worked. _exit
        // skips the host's exit handlers and its copied output buffers.
        if (grandchild != 0)
            _exit (grandchild < 0 ? 1 : 0);

        const int devNull = open ("/dev/null", O_RDWR);
        if (devNull >= 0)
        {
            dup2 (devNull, 0);
            dup2 (devNull, 1);
            dup2 (devNull, 2);
        }
        // Closes inherited descriptors, which the opener could otherwise hold open long after the
        // host closed them; devNull goes too when it is 3 or higher.
        for (long fd = 3; fd < maxFd; ++fd)
            close ((int) fd);
        execv (argv[0], argv.data());
        _exit (127);
    }

    int status = 0;
    // A signal can interrupt the wait, so it is repeated; the child exits right after forking,
    // which keeps it short.
    while (waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
#else
    juce::ignoreUnused (command);
    return false;
#endif
}
} // namespace platform

void openInBrowser (const juce::URL& url)
{
    const auto text = url.toString (true);
    // An upper-case HTTPS still matches, while file: and mailto: stop here instead of reaching the
    // handler for that scheme.
    const auto scheme = text.upToFirstOccurrenceOf (":", false, false).toLowerCase();
    if (scheme != "https" && scheme != "http")
        return;

#if JUCE_LINUX || JUCE_BSD
    launch ({ "xdg-open", text });
#else
    url.launchInDefaultBrowser();
#endif
}

void revealFolder (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.exists())
        return;
    // For a file the opener must get the parent, or it would open the file itself.
    const auto target = folder.isDirectory() ? folder : folder.getParentDirectory();

#if JUCE_LINUX || JUCE_BSD
    // An absolute path never reads as an option of the opener.
    launch ({ "xdg-open", target.getFullPathName() });
#else
    if (folder.isDirectory())
        folder.startAsProcess();
    else
        folder.revealToUser();
#endif
}

bool systemAsksToReduceMotion()
{
#if JUCE_LINUX || JUCE_BSD
    // Desktop settings watch for changes over the session bus; with no bus running, GLib would
    // start one (dbus-launch). A desktop session always has its bus, so without one: no request.
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    const bool hasSessionBus
        = juce::SystemStats::getEnvironmentVariable ("DBUS_SESSION_BUS_ADDRESS", {}).isNotEmpty()
          || (juce::File::isAbsolutePath (runtime) && juce::File (runtime).getChildFile ("bus").exists());
    if (! hasSessionBus)
        return false;

    static Gio gio;
    if (! gio.ready())
        return false;

    auto* source = gio.getDefault();
    if (source == nullptr)
        return false;

    // Settings for a schema that is not installed abort the process, so look it up first.
    auto* schema = gio.lookup (source, "org.gnome.desktop.interface", 1);
    if (schema == nullptr)
        return false;

    bool reduce = false;
    // Reading a key the schema lacks aborts just as a missing schema does.
    if (gio.hasKey (schema, "enable-animations") != 0)
    {
        if (auto* settings = gio.settingsNewFull (schema, nullptr, nullptr))
        {
            // The setting says whether to animate, so its false is a request for less motion.
            reduce = gio.getBoolean (settings, "enable-animations") == 0;
            gio.objectUnref (settings);
        }
    }
    // lookup returned a reference of our own, so it is released; the default source is only
    // borrowed.
    gio.schemaUnref (schema);
    return reduce;
#elif JUCE_MAC
    Boolean valid = false;
    const auto answer = CFPreferencesGetAppBooleanValue (CFSTR ("reduceMotion"), CFSTR ("com.apple.universalaccess"), &valid);
    return valid && answer;
#else
    return false;
#endif
}
} // namespace vantle::ui
