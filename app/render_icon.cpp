// Renders the program's SVG icon as square PNGs for the desktop's icon theme, at build time.
// Usage: lomvar_render_icon SVG OUT_DIR SIZE...; writes OUT_DIR/NxN/apps/lomvar.png for each size.
// Exit status 1 (with a line on stderr) when the SVG cannot be read or a PNG cannot be written.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: lomvar_render_icon SVG OUT_DIR SIZE...\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QString svg = QString::fromLocal8Bit(argv[1]);
  const QDir out(QString::fromLocal8Bit(argv[2]));
  QGuiApplication app(argc, argv);
  for (int i = 3; i < argc; ++i) {
    const int size = QString::fromLocal8Bit(argv[i]).toInt();
    if (size <= 0) {
      std::fprintf(stderr, "lomvar_render_icon: not a size: %s\n", argv[i]);
      return 1;
    }
    QImageReader reader(svg, "svg");
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read();
    if (image.isNull()) {
      std::fprintf(stderr, "lomvar_render_icon: cannot render %s: %s\n", argv[1],
                   qPrintable(reader.errorString()));
      return 1;
    }
    const QString folder = QStringLiteral("%1x%1/apps").arg(size);
    const QString path = out.filePath(folder + "/lomvar.png");
    if (!out.mkpath(folder) || !image.save(path, "PNG")) {
      std::fprintf(stderr, "lomvar_render_icon: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
