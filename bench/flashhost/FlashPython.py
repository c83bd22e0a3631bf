"""Benchmark flash script: exec_command with {"count": N} reports N progress
steps, exactly the calls that the framing baseline makes in C++."""
import FlashPythonFramework


class FlashPython(FlashPythonFramework.FlashPythonInstance):
    def exec_command(self, command, properties):
        for number in range(properties["count"]):
            self.update_progress("step", number)

    def load_image(self, images, properties):
        self.exec_command("", properties)

    def shut_down(self):
        pass
