// GIF extensions: graphic control, plain text, comment and application extensions, and the
// lists of extension classes.
#pragma once

#include "files/GIFColorMap.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kapturix::files {

class TGIFExtension;

/// What stands for a class of extension: its label, how to make one, and its refinement hook
/// (given the stream at the extension's first data byte, the class that should read it).
struct TGIFExtensionClass {
    uint8_t Label;
    const char* Name;
    std::unique_ptr<TGIFExtension> (*Create)(TGIFSubImage* owner);
    const TGIFExtensionClass* (*Refine)(const TGIFExtensionClass* self, ByteSource& source);
};

/// Base of all extensions; belongs to one image.
class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFSubImage* subImage);

    std::string Version() const override { return "89a"; }
    virtual uint8_t Label() const = 0;
    virtual const TGIFExtensionClass& Class() const = 0;
    /// A copy owned by `subImage`.
    virtual std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const = 0;
    void SaveToStream(ByteSink& sink) const override;
    /// Reads introducer, label and the extension's own data.
    void LoadFromStream(ByteSource& source) override;

    TGIFSubImage* SubImage() const { return subImage_; }

protected:
    virtual void SaveData(ByteSink& sink) const = 0;
    virtual void LoadData(ByteSource& source) = 0;

private:
    TGIFSubImage* subImage_;
};

/// Label 0xF9: disposal, delay and transparent colour of the image it belongs to.
class TGIFGraphicControlExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    explicit TGIFGraphicControlExtension(TGIFSubImage* subImage);
    ~TGIFGraphicControlExtension() override;

    uint8_t BlockSize = 4;
    uint8_t PackedFields = 0;
    uint16_t Delay = 0;
    uint8_t TransparentColorIndex = 0;
    uint8_t Terminator = 0;

    bool Transparent() const { return PackedFields & 0x01; }
    uint8_t Label() const override { return 0xF9; }
    const TGIFExtensionClass& Class() const override { return ClassInfo; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

protected:
    void SaveData(ByteSink& sink) const override;
    void LoadData(ByteSource& source) override;
};

/// Label 0x01: text drawn on a grid.
class TGIFTextExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    using TGIFExtension::TGIFExtension;

    uint8_t BlockSize = 12;
    uint16_t Left = 0, Top = 0, GridWidth = 0, GridHeight = 0;
    uint8_t CellWidth = 0, CellHeight = 0, ForegroundColorIndex = 0, BackgroundColorIndex = 0;
    std::vector<std::string> Text;

    uint8_t Label() const override { return 0x01; }
    const TGIFExtensionClass& Class() const override { return ClassInfo; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

protected:
    void SaveData(ByteSink& sink) const override;
    void LoadData(ByteSource& source) override;
};

/// Label 0xFE: a comment.
class TGIFCommentExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    using TGIFExtension::TGIFExtension;

    std::vector<std::string> Text;

    uint8_t Label() const override { return 0xFE; }
    const TGIFExtensionClass& Class() const override { return ClassInfo; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

protected:
    void SaveData(ByteSink& sink) const override;
    void LoadData(ByteSource& source) override;
};

/// An 11-byte application identifier: 8 bytes name, 3 bytes authentication code.
using TGIFApplicationIdentifier = std::array<uint8_t, 11>;

/// Label 0xFF: data of an application. This class itself reads an extension whose first
/// block is longer than 11 bytes: its data sub-blocks are skipped to keep the stream in step.
class TGIFApplicationExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    using TGIFExtension::TGIFExtension;

    TGIFApplicationIdentifier Identifier{};

    uint8_t Label() const override { return 0xFF; }
    const TGIFExtensionClass& Class() const override { return ClassInfo; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

protected:
    void SaveData(ByteSink& sink) const override;
    void LoadData(ByteSource& source) override;
    /// The sub-blocks after the identifier, up to and including the 0 terminator.
    virtual void WriteApplicationData(ByteSink& sink) const;
    virtual void ReadApplicationData(ByteSource& source);
};

/// The looping extension ("NETSCAPE2.0", also read for "ANIMEXTS1.0").
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    explicit TGIFAppExtNSLoop(TGIFSubImage* subImage);

    uint16_t Loops = 0;

    const TGIFExtensionClass& Class() const override { return ClassInfo; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

protected:
    void WriteApplicationData(ByteSink& sink) const override;
    void ReadApplicationData(ByteSource& source) override;
};

/// One data sub-block: 1 to 255 bytes.
struct TGIFBlock {
    std::vector<uint8_t> Data;
};

/// An application extension of no registered application; keeps its data blocks.
class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    static const TGIFExtensionClass ClassInfo;
    using TGIFApplicationExtension::TGIFApplicationExtension;

    std::vector<TGIFBlock> Blocks;

    const TGIFExtensionClass& Class() const override { return ClassInfo; }
    std::unique_ptr<TGIFExtension> Clone(TGIFSubImage* subImage) const override;

protected:
    void WriteApplicationData(ByteSink& sink) const override;
    void ReadApplicationData(ByteSource& source) override;
};

/// Registry from extension label to class, searched from the latest registration back.
class TExtensionList {
public:
    /// The registry, made on first use with the text, graphic control, comment and
    /// application classes.
    static TExtensionList& Instance();
    void Register(const TGIFExtensionClass& cls) { classes_.push_back(&cls); }
    const TGIFExtensionClass* Find(uint8_t label) const;

private:
    std::vector<const TGIFExtensionClass*> classes_;
};

/// Registry from application identifier to class, searched from the last entry back.
class TAppExtensionList {
public:
    /// The registry, made on first use with "NETSCAPE2.0" and "ANIMEXTS1.0" for looping.
    static TAppExtensionList& Instance();
    void Register(const TGIFApplicationIdentifier& id, const TGIFExtensionClass& cls) {
        entries_.push_back({id, &cls});
    }
    const TGIFExtensionClass* Find(const TGIFApplicationIdentifier& id) const;

private:
    struct Entry {
        TGIFApplicationIdentifier id;
        const TGIFExtensionClass* cls;
    };
    std::vector<Entry> entries_;
};

/// The extensions written ahead of an image's descriptor.
class TGIFExtensionList : public TGIFList<TGIFExtension> {
public:
    explicit TGIFExtensionList(TGIFSubImage* owner) : owner_(owner) {}
    void Warning(TGIFSeverity severity, const std::string& text) const override;
    /// Reads the extensions in front of an image, up to its descriptor.
    void LoadFromStream(ByteSource& source) override;

private:
    TGIFSubImage* owner_;
};

} // namespace kapturix::files
