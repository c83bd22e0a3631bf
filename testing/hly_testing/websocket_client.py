"""A websocket client for the programs that serve one (python3-websockets),
with a time limit on every step."""
import asyncio

import websockets

DEFAULT_TIMEOUT = 10.0


class Exchange:
    """What one connection saw: the replies in order, and the close code
    the server ended the connection with (None while it stayed open)."""

    def __init__(self):
        self.replies = []
        self.close_code = None


async def _exchange(port, messages, timeout, sock, wait_close, max_size):
    result = Exchange()
    connect = websockets.connect(f"ws://127.0.0.1:{port}/", sock=sock, open_timeout=timeout,
                                 close_timeout=timeout, max_size=max_size)
    async with connect as ws:
        try:
            for message in messages:
                await asyncio.wait_for(ws.send(message), timeout)
                result.replies.append(await asyncio.wait_for(ws.recv(), timeout))
            if wait_close:
                await asyncio.wait_for(ws.recv(), timeout)
        except websockets.ConnectionClosed as closed:
            result.close_code = closed.rcvd.code if closed.rcvd else None
    return result


def exchange(port, messages, timeout=DEFAULT_TIMEOUT, sock=None, wait_close=False, max_size=2**20):
    """Connects to 127.0.0.1:port (or over `sock`, already connected), sends
    each message and reads one reply to each; with `wait_close` it then
    waits for the server to close the connection."""
    return asyncio.run(_exchange(port, messages, timeout, sock, wait_close, max_size))
