// ibus-engine-lomvar: the input method "Lomvar (Franco)". The IBus daemon starts it with
// --ibus; started by hand it registers its own component, so that `ibus engine lomvar` finds it.
#include <ibus.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ime/ibus/engine.h"
#include "ime/ibus/word_source.h"

namespace {

constexpr const char* kComponent = "org.freedesktop.IBus.Lomvar";
constexpr const char* kEngine = "lomvar";

constexpr const char* kHelp =
    "Usage: ibus-engine-lomvar [--ibus]\n"
    "The input method \"Lomvar (Franco)\" for IBus: Franco typed in Latin letters and digits\n"
    "becomes Arabic as you type.\n"
    "\n"
    "  --ibus       started by the IBus daemon (from the component file)\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "The word model is found as lomvar-convert finds it ($LOMVAR_WORDS_MODEL first); the\n"
    "user's picks go to $XDG_DATA_HOME/lomvar/personal.tsv. In\n"
    "$XDG_CONFIG_HOME/lomvar/ibus-engine.conf, [Engine] LatinKey=Control+l (say) sets the key\n"
    "that commits the Latin as typed (Shift+space by default), Convention=maghrebi (say) the\n"
    "regional conventions (else the window's choice, else inferred from what is typed).\n";

void quit(IBusBus*, gpointer) { ibus_quit(); }

// The user's settings: $XDG_CONFIG_HOME/lomvar/ibus-engine.conf, group [Engine]:
//   LatinKey=Shift+space    the key that commits the Latin as typed (IBus key names)
//   Convention=auto         the regional conventions (auto, egyptian, levantine, gulf, iraqi,
//                           maghrebi); when unset, the one chosen in the window's Options menu
// Read at start and each time an engine gets the focus.
std::string setting(const std::string& file, const char* group, const char* key) {
  std::string value;
  GKeyFile* keys = g_key_file_new();
  if (g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    if (gchar* v = g_key_file_get_string(keys, group, key, nullptr)) {
      value = v;
      g_free(v);
    }
  }
  g_key_file_free(keys);
  return value;
}

lomvar::ime::WordSource* settings_words = nullptr;

void read_settings() {
  lomvar::ime::WordSource* words = settings_words;
  const std::string config = g_get_user_config_dir();
  const std::string path = config + "/lomvar/ibus-engine.conf";
  const std::string name = setting(path, "Engine", "LatinKey");
  guint keyval = 0, modifiers = 0;
  if (!name.empty() && ibus_key_event_from_string(name.c_str(), &keyval, &modifiers)) {
    lomvar::ime::set_engine_latin_key(keyval, modifiers);
  } else if (!name.empty()) {
    g_warning("lomvar: %s: LatinKey=%s is not a key; Shift+space it is", path.c_str(),
              name.c_str());
  }
  std::string convention = setting(path, "Engine", "Convention");
  if (convention.empty())
    convention = setting(config + "/Lomvar/Lomvar.conf", "General", "Convention");
  if (convention.empty()) convention = "auto";
  if (words && !words->set_convention(convention))
    g_warning("lomvar: Convention=%s is none of auto, egyptian, levantine, gulf, iraqi, maghrebi",
              convention.c_str());
}

IBusComponent* own_component() {
  IBusComponent* c = ibus_component_new(kComponent, "Lomvar (Franco)", LOMVAR_VERSION, "MIT",
                                        "Lomvar", "", "", "ibus-lomvar");
  ibus_component_add_engine(c, ibus_engine_desc_new(kEngine, "Lomvar (Franco)",
                                                    "Franco (Arabic in Latin letters) to Arabic",
                                                    "ar", "MIT", "Lomvar", "", "us"));
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  bool by_daemon = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ibus") == 0) {
      by_daemon = true;
    } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("ibus-engine-lomvar %s\n", LOMVAR_VERSION);
      return 0;
    } else {
      std::fprintf(stderr, "ibus-engine-lomvar: unknown option %s\n%s", argv[i], kHelp);
      return 2;
    }
  }

  // Without a model the engine still runs and passes every key on: a program that ended here
  // would be started again and again by the daemon.
  std::string error;
  std::unique_ptr<lomvar::ime::WordSource> words = lomvar::ime::WordSource::open("", "", &error);
  if (!words) {
    g_warning("lomvar: word mode is off, every key is passed on: %s", error.c_str());
  } else if (!words->lexicon_error().empty()) {
    g_warning("lomvar: picks are not saved: %s", words->lexicon_error().c_str());
  }
  lomvar::ime::set_engine_words(words.get(), error);

  ibus_init();
  settings_words = words.get();
  read_settings();
  lomvar::ime::set_engine_settings_reader(read_settings);
  IBusBus* bus = ibus_bus_new();
  if (!ibus_bus_is_connected(bus)) {
    std::fprintf(stderr, "ibus-engine-lomvar: cannot connect to the IBus daemon\n");
    return 1;
  }
  g_signal_connect(bus, "disconnected", G_CALLBACK(quit), nullptr);
  IBusFactory* factory = ibus_factory_new(ibus_bus_get_connection(bus));
  ibus_factory_add_engine(factory, kEngine, lomvar::ime::engine_get_type());
  if (by_daemon) {
    ibus_bus_request_name(bus, kComponent, 0);
  } else {
    IBusComponent* component = own_component();
    ibus_bus_register_component(bus, component);
    g_object_unref(component);
  }
  ibus_main();
  g_object_unref(factory);
  g_object_unref(bus);
  return 0;
}
