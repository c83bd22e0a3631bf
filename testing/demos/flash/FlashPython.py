"""A flash script for a simulated target whose flash memory is a file.

load_image writes the images, in their "order", one after the other from
the start of the flash, block by block, reporting progress and polling for
cancellation between blocks; then it reads every image back and compares
checksums. exec_command knows "erase", "info" and "verify" (of the files listed in
the property "images"). Properties:
    "flash": path of the file that holds the target's flash memory
    "size":  flash size in bytes (default 65536)
    "block": bytes per programming step (default 1024)
    "pace":  seconds one step takes on the simulated target (default 0)"""
import os
import time
import zlib

import FlashPythonFramework

ERASED = b"\xff"
INFO, WARNING, ERROR = 1, 2, 3


class FlashPython(FlashPythonFramework.FlashPythonInstance):
    def __init__(self, server):
        FlashPythonFramework.FlashPythonInstance.__init__(self, server)
        self.flash = None

    def open_flash(self, properties):
        path = properties["flash"]
        size = int(properties.get("size", 65536))
        if not os.path.exists(path) or os.path.getsize(path) != size:
            with open(path, "wb") as flash:
                flash.write(ERASED * size)
        self.flash = open(path, "r+b")
        self.size = size
        self.block = int(properties.get("block", 1024))
        self.pace = float(properties.get("pace", 0))

    def load_image(self, images, properties):
        self.open_flash(properties)
        ordered = sorted(images, key=lambda image: image.order)
        datas = [open(image.path, "rb").read() for image in ordered]
        total = sum(len(data) for data in datas)
        if total > self.size:
            self.push_message("images need %d bytes, the flash holds %d" % (total, self.size), ERROR)
            return
        done = offset = 0
        for image, data in zip(ordered, datas):
            self.push_message("programming %s (%d bytes) at 0x%05x" % (os.path.basename(image.path), len(data),
                                                                     offset), INFO)
            for start in range(0, len(data), self.block):
                if self.check_is_cancel_set():
                    self.push_message("cancelled after %d of %d bytes" % (done, total), WARNING)
                    return
                chunk = data[start:start + self.block]
                self.flash.seek(offset + start)
                self.flash.write(chunk)
                time.sleep(self.pace)
                done += len(chunk)
                self.update_progress("programming " + os.path.basename(image.path), done * 100 // total)
            offset += len(data)
        self.flash.flush()
        self.verify([image.path for image in ordered])

    def verify(self, paths):
        """Compares the flash with the images laid out from its start."""
        offset = 0
        for path in paths:
            data = open(path, "rb").read()
            self.flash.seek(offset)
            read = zlib.crc32(self.flash.read(len(data)))
            good = read == zlib.crc32(data)
            self.push_message("%s %s crc32=%08x" % ("verified" if good else "MISMATCH", os.path.basename(path),
                                                    read), INFO if good else ERROR)
            offset += len(data)

    def exec_command(self, command, properties):
        self.open_flash(properties)
        if command == "erase":
            self.flash.write(ERASED * self.size)
            self.update_progress("erased", 100)
        elif command == "info":
            used = len(self.flash.read().rstrip(ERASED))
            self.push_message("flash of %d bytes, %d in use" % (self.size, used), INFO)
        elif command == "verify":
            self.verify(properties.get("images", []))
        else:
            raise ValueError("unknown flash command: %r" % command)

    def shut_down(self):
        if self.flash is not None:
            self.flash.close()
        self.push_message("target released", INFO)
